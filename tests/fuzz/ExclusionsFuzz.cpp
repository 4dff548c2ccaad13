// The reader of exclusion patterns (--exclude-from files) and their matching, on arbitrary
// bytes: the input up to its first NUL is the file, the lines after it paths to judge. Nothing
// crashes or takes long, and a last "!**" takes every exclusion back.
#include "survey/Exclusions.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string_view file = input.substr(0, cut);
    std::string_view paths = cut == std::string_view::npos ? "" : input.substr(cut + 1);

    Exclusions exclusions;
    std::string error;
    if (!exclusions.AddLines(file, &error)) return 0;
    Exclusions none = exclusions;
    if (!none.AddPattern("!**", &error)) std::abort();
    while (!paths.empty()) {
        const size_t end = paths.find('\n');
        const std::string_view path = paths.substr(0, end);
        paths.remove_prefix(end == std::string_view::npos ? paths.size() : end + 1);
        const size_t slash = path.rfind('/');
        const size_t name = slash == std::string_view::npos ? 0 : slash + 1;
        for (const Exclusions::Kind kind : {Exclusions::Kind::File, Exclusions::Kind::Folder}) {
            exclusions.Excludes(path, name, kind);
            if (none.Excludes(path, name, kind)) std::abort();
        }
    }
    return 0;
}
