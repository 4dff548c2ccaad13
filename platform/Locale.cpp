/*
 * Picks the first environment variable set for a category and derives from it either a collation
 * id or a pair of number separators. The separators come from a temporary locale object, so the
 * process's own locale is never changed, and pass through a conversion to UTF-8. Whatever fails on
 * that way ends as an empty string, which turns into the fallback pair.
 */
#include "platform/Locale.h"

#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace {

// A variable set to the empty string counts as unset, so the next name is tried; null when none is
// left.
const char* FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

// "ja_JP.UTF-8@variant" -> "ja_JP"
std::string LanguageAndTerritory(const std::string& posix) {
    // Without "." or "@" the whole text stays; "C.UTF-8" is cut to "C" and so gives the empty id.
    std::string id = posix.substr(0, posix.find_first_of(".@"));
    return id == "C" || id == "POSIX" ? std::string() : id;
}

} // namespace

std::string CollationLocale() {
    const char* value = FirstSet({"LC_ALL", "LC_COLLATE", "LANG"});
    return value ? LanguageAndTerritory(value) : std::string();
}

namespace {

// A locale's strings are in its own character set; the program wants UTF-8. Empty when the
// text cannot be converted.
std::string ToUtf8(const char* text, const char* codeset) {
    std::string in = text;
    bool ascii = true;
    for (unsigned char c : in) ascii = ascii && c < 0x80;
    if (ascii || std::strcmp(codeset, "UTF-8") == 0) return in;
    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string();
    // A character takes at most four bytes in UTF-8.
    std::string out(in.size() * 4, '\0');
    char* source = in.data();
    size_t sourceLeft = in.size();
    char* target = out.data();
    size_t targetLeft = out.size();
    size_t converted = iconv(converter, &source, &sourceLeft, &target, &targetLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1)) return std::string();
    out.resize(out.size() - targetLeft);
    return out;
}

} // namespace

NumericSeparators NumericSeparatorsOf(const std::string& localeName) {
    const NumericSeparators fallback{",", "."};
    // LC_CTYPE of the same locale tells the character set its separators are written in.
    locale_t locale = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, localeName.c_str(), nullptr);
    if (locale == nullptr) return fallback;
    const char* codeset = nl_langinfo_l(CODESET, locale);
    // The strings are copied here because those of nl_langinfo_l may not outlive freelocale.
    NumericSeparators separators{ToUtf8(nl_langinfo_l(THOUSEP, locale), codeset),
                                 ToUtf8(nl_langinfo_l(RADIXCHAR, locale), codeset)};
    freelocale(locale);
    // The pair is replaced whole: a "," decimal point beside the fallback's "," for thousands
    // would make the two indistinguishable.
    if (separators.thousands.empty() || separators.decimal.empty()) return fallback;
    return separators;
}

NumericSeparators UserNumericSeparators() {
    const char* value = FirstSet({"LC_ALL", "LC_NUMERIC", "LANG"});
    return NumericSeparatorsOf(value ? value : "C");
}
