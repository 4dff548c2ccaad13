/*
 * Collects the patterns and decides whether they leave an entry out. Add stores each in the order
 * given and keeps two shortcuts in step: the indexes of those that need the whole path, and the
 * hashed endings of the others, by which ExcludesByName turns most names away before it calls
 * Verdict.
 */
#include "survey/Exclusions.h"

#include "platform/CacheTag.h"

#include <algorithm>

GitignorePattern::Parse Exclusions::Add(std::string_view line, bool comments, std::string* error) {
    GitignorePattern pattern;
    const GitignorePattern::Parse parse = pattern.Read(line, comments, error);
    if (parse != GitignorePattern::Parse::Ok) return parse;
    patterns_.push_back(std::move(pattern));
    const GitignorePattern& added = patterns_.back();
    if (added.OnPath()) {
        // An index and not a pointer, since a later push_back may move the patterns.
        onPath_.push_back(patterns_.size() - 1);
        return GitignorePattern::Parse::Ok;
    }
    const std::string_view ending = added.Ending();
    if (ending.empty()) {
        // With no fixed ending to look for, names can no longer be ruled out by their last bytes,
        // so the screen stays off from here on.
        unscreenedNames_ = true;
    } else if (ending.size() >= endingLength_) {
        endings_.set(EndingSlot(ending, endingLength_));
    } else {
        // A shorter ending: every slot is taken again at its length.
        endingLength_ = ending.size();
        // After ".log" at length 4, a pattern ending in ".o" brings the length to 2, and ".log" is
        // entered again as "og".
        endings_.reset();
        for (const GitignorePattern& p : patterns_)
            if (!p.OnPath() && !p.Ending().empty())
                endings_.set(EndingSlot(p.Ending(), endingLength_));
    }
    return GitignorePattern::Parse::Ok;
}

bool Exclusions::AddPattern(std::string_view pattern, std::string* error) {
    const GitignorePattern::Parse parse = Add(pattern, false, error);
    // A line that holds no pattern counts as success, though nothing was added.
    return parse == GitignorePattern::Parse::Ok || parse == GitignorePattern::Parse::Nothing;
}

bool Exclusions::AddLines(std::string_view text, std::string* error, bool* tooLong) {
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string why;
        switch (Add(line, true, &why)) {
        case GitignorePattern::Parse::Ok:
        case GitignorePattern::Parse::Nothing:
            break;
        case GitignorePattern::Parse::Error:
            *error = "line " + std::to_string(number) + ", \"" + std::string(line) + "\": " + why;
            // The patterns of the lines before this one stay added.
            return false;
        case GitignorePattern::Parse::TooLong:
            // Not quoted: it may run to the whole file.
            *error = "line " + std::to_string(number) + ": " + why;
            if (tooLong) *tooLong = true;
            return false;
        }
    }
    return true;
}

bool Exclusions::PathsMayMatchIn(std::string_view folder, size_t depth) const {
    return std::any_of(onPath_.begin(), onPath_.end(),
                       [&](size_t i) { return patterns_[i].MayMatchIn(folder, depth); });
}

bool Exclusions::Verdict(std::string_view path, size_t nameStart, Kind kind, bool onPaths) const {
    const std::string_view name = path.substr(nameStart);
    // Searched from the back, so the first match found is the last one given and decides: after
    // "*.o" and "!keep.o", keep.o stays in.
    for (auto pattern = patterns_.rbegin(); pattern != patterns_.rend(); ++pattern) {
        if (pattern->FoldersOnly() && kind != Kind::Folder) continue;
        if (pattern->OnPath() && !onPaths) continue;
        if (pattern->Matches(pattern->OnPath() ? path : name)) return !pattern->Negated();
    }
    return false;
}

bool Exclusions::IsCache(int folder, const char* name) const {
    // The flag comes first, so folders are not examined for a tag unless that was asked for.
    return excludeCaches && HoldsCacheTag(folder, name);
}
