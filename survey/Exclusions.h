// What a survey leaves out: gitignore(5) patterns on the path below the surveyed folder, the
// last one that matches deciding, and, when asked, folders tagged as caches. Set up before the
// walk and only read during it, by every thread at once.
#pragma once

#include "support/GitignorePattern.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ExclusionReason : uint8_t {
    None,
    Pattern, // a pattern of --exclude or --exclude-from
    Cache,   // a folder holding a cache directory tag
};

class Exclusions {
  public:
    enum class Kind : uint8_t { File, Folder };

    bool excludeCaches = false;

    // Adds one pattern as given on a command line (a leading "#" is part of it); false with
    // `error` saying why it does not parse.
    bool AddPattern(std::string_view pattern, std::string* error);
    // Adds the lines of a gitignore-style file: "#" comments, blank lines. False with `error`
    // naming the first line that does not parse.
    bool AddLines(std::string_view text, std::string* error);

    bool Active() const { return !patterns_.empty() || excludeCaches; }
    // Some pattern looks beyond the entry's own name, so the walk must give the whole path.
    bool PathMatters() const { return pathMatters_; }

    // The patterns' verdict on an entry: `path` is its path below the surveyed folder (with no
    // "/" at either end), its name from `nameStart` on. True: left out.
    bool Excludes(std::string_view path, size_t nameStart, Kind kind) const;
    // The subfolder `name` of the open folder `folder` is a cache left out.
    bool IsCache(int folder, const char* name) const;
    // Why the entry `name` of the open folder `folder` is left out, if it is: the patterns
    // first, then, for a folder, its cache directory tag.
    ExclusionReason Why(int folder, std::string_view path, size_t nameStart, bool isFolder) const;

  private:
    bool Add(std::string_view line, bool comments, std::string* error);

    std::vector<GitignorePattern> patterns_;
    bool pathMatters_ = false;
};
