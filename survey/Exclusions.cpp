#include "survey/Exclusions.h"

#include "platform/CacheTag.h"

bool Exclusions::Add(std::string_view line, bool comments, std::string* error) {
    GitignorePattern pattern;
    switch (pattern.Read(line, comments, error)) {
    case GitignorePattern::Parse::Error:
        return false;
    case GitignorePattern::Parse::Nothing:
        return true;
    case GitignorePattern::Parse::Ok:
        break;
    }
    pathMatters_ = pathMatters_ || pattern.OnPath();
    patterns_.push_back(std::move(pattern));
    return true;
}

bool Exclusions::AddPattern(std::string_view pattern, std::string* error) {
    return Add(pattern, false, error);
}

bool Exclusions::AddLines(std::string_view text, std::string* error) {
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string why;
        if (!Add(line, true, &why)) {
            *error = "line " + std::to_string(number) + ", \"" + std::string(line) + "\": " + why;
            return false;
        }
    }
    return true;
}

bool Exclusions::Excludes(std::string_view path, size_t nameStart, Kind kind) const {
    const std::string_view name = path.substr(nameStart);
    for (auto pattern = patterns_.rbegin(); pattern != patterns_.rend(); ++pattern) {
        if (pattern->FoldersOnly() && kind != Kind::Folder) continue;
        if (pattern->Matches(pattern->OnPath() ? path : name)) return !pattern->Negated();
    }
    return false;
}

bool Exclusions::IsCache(int folder, const char* name) const {
    return excludeCaches && HoldsCacheTag(folder, name);
}

ExclusionReason Exclusions::Why(int folder, std::string_view path, size_t nameStart,
                                bool isFolder) const {
    if (Excludes(path, nameStart, isFolder ? Kind::Folder : Kind::File))
        return ExclusionReason::Pattern;
    if (isFolder && IsCache(folder, std::string(path.substr(nameStart)).c_str()))
        return ExclusionReason::Cache;
    return ExclusionReason::None;
}
