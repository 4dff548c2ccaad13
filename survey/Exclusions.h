// What a survey leaves out: gitignore(5) patterns on the path below the surveyed folder, the
// last one that matches deciding, and, when asked, folders tagged as caches. Set up before the
// walk and only read during it, by every thread at once.
#pragma once

#include "support/GitignorePattern.h"

#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class Exclusions {
  public:
    enum class Kind : uint8_t { File, Folder };

    bool excludeCaches = false;

    // Adds one pattern as given on a command line (a leading "#" is part of it); false with
    // `error` saying why it does not parse. A pattern holds GitignorePattern::kLongest bytes at
    // most.
    bool AddPattern(std::string_view pattern, std::string* error);
    // Adds the lines of a gitignore-style file: "#" comments, blank lines. False with `error`
    // naming the first line that does not parse, and `tooLong` (when given) set where that line
    // is longer than any line may be.
    bool AddLines(std::string_view text, std::string* error, bool* tooLong = nullptr);

    bool Active() const { return !patterns_.empty() || excludeCaches; }
    // Some pattern looks beyond the entry's own name, so the walk must give the whole path.
    bool PathMatters() const { return !onPath_.empty(); }

    // Whether a pattern on the path could match an entry of the folder whose path below the
    // surveyed folder is `folder` ("" or ending in "/", holding `depth` of them). Asked once a
    // folder: where none could, its entries are judged by their names alone.
    bool PathsMayMatchIn(std::string_view folder, size_t depth) const;
    // The patterns' verdict on an entry: `path` is its path below the surveyed folder (with no
    // "/" at either end), its name from `nameStart` on. True: left out.
    bool Excludes(std::string_view path, size_t nameStart, Kind kind) const {
        return Verdict(path, nameStart, kind, true);
    }
    // The same for an entry of a folder where PathsMayMatchIn said no pattern on the path could
    // match: by its name alone. Most names end unlike every pattern, told by their last bytes.
    bool ExcludesByName(std::string_view name, Kind kind) const {
        if (!unscreenedNames_ &&
            (name.size() < endingLength_ || !endings_[EndingSlot(name, endingLength_)]))
            return false;
        return Verdict(name, 0, kind, false);
    }
    // The subfolder `name` of the open folder `folder` is a cache left out.
    bool IsCache(int folder, const char* name) const;

  private:
    GitignorePattern::Parse Add(std::string_view line, bool comments, std::string* error);
    bool Verdict(std::string_view path, size_t nameStart, Kind kind, bool onPaths) const;
    // The slot in `endings_` of the last `length` (1 to 4) bytes of `bytes`.
    static size_t EndingSlot(std::string_view bytes, size_t length) {
        uint32_t last = 0;
        const char* from = bytes.data() + bytes.size() - length;
        // Loads of a fixed size: a call to copy a few bytes would cost more than the rest.
        switch (length) {
        case 1:
            std::memcpy(&last, from, 1);
            break;
        case 2:
            std::memcpy(&last, from, 2);
            break;
        case 3:
            std::memcpy(&last, from, 3);
            break;
        default:
            std::memcpy(&last, from, 4);
            break;
        }
        return (last * 2654435761u) >> 20;
    }

    std::vector<GitignorePattern> patterns_;
    std::vector<size_t> onPath_; // the patterns matched on the whole path, by index
    // The last bytes that the patterns on names end with, as many as the shortest ending has
    // (up to four), hashed: a name whose own last bytes are not among them matches none.
    std::bitset<4096> endings_;
    size_t endingLength_ = 4;
    bool unscreenedNames_ = false; // some pattern on names may end with any byte
};
