// The reader of exclusion patterns (--exclude-from files) and their matching, on arbitrary
// bytes: the input up to its first NUL is the file, the lines after it paths to judge. Nothing
// crashes or takes long, a last "!**" takes every exclusion back, the verdict is the last
// matching pattern's, and where a folder rules out the patterns on the path, the name alone
// gives the same verdict.
#include "support/GitignorePattern.h"
#include "survey/Exclusions.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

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
    std::vector<GitignorePattern> patterns;
    for (std::string_view lines = file; !lines.empty();) {
        const size_t end = lines.find('\n');
        GitignorePattern pattern;
        if (pattern.Read(lines.substr(0, end), true, &error) == GitignorePattern::Parse::Ok)
            patterns.push_back(pattern);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    while (!paths.empty()) {
        const size_t end = paths.find('\n');
        const std::string_view path = paths.substr(0, end);
        paths.remove_prefix(end == std::string_view::npos ? paths.size() : end + 1);
        const size_t slash = path.rfind('/');
        const size_t name = slash == std::string_view::npos ? 0 : slash + 1;
        for (const Exclusions::Kind kind : {Exclusions::Kind::File, Exclusions::Kind::Folder}) {
            const bool excluded = exclusions.Excludes(path, name, kind);
            if (none.Excludes(path, name, kind)) std::abort();
            bool last = false;
            for (auto p = patterns.rbegin(); p != patterns.rend(); ++p) {
                if (p->FoldersOnly() && kind != Exclusions::Kind::Folder) continue;
                if (p->Matches(p->OnPath() ? path : path.substr(name))) {
                    last = !p->Negated();
                    break;
                }
            }
            if (last != excluded) std::abort();
            const std::string_view folder = path.substr(0, name);
            const auto depth = static_cast<size_t>(std::count(folder.begin(), folder.end(), '/'));
            if (!exclusions.PathsMayMatchIn(folder, depth) &&
                exclusions.ExcludesByName(path.substr(name), kind) != excluded)
                std::abort();
        }
    }
    return 0;
}
