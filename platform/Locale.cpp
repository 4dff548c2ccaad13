#include "platform/Locale.h"

#include <cstdlib>

namespace {

const char* FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

// "ja_JP.UTF-8@variant" -> "ja_JP"
std::string LanguageAndTerritory(const std::string& posix) {
    std::string id = posix.substr(0, posix.find_first_of(".@"));
    return id == "C" || id == "POSIX" ? std::string() : id;
}

} // namespace

std::string CollationLocale() {
    const char* value = FirstSet({"LC_ALL", "LC_COLLATE", "LANG"});
    return value ? LanguageAndTerritory(value) : std::string();
}
