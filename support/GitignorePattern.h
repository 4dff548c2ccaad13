// One pattern of a gitignore(5) file, matched on the bytes of a path: "*" and "?" within a
// name, "[...]" classes, "**" across folders, "!" to re-include, a trailing "/" for folders
// only, and a "/" at the start or in the middle to anchor it at the top.
#pragma once

#include <bitset>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GitignorePattern {
  public:
    enum class Parse {
        Ok,
        Nothing, // a blank line, a comment, or a pattern left empty
        Error,   // see `error`
        TooLong, // longer than kLongest; see `error`
    };
    // The longest line taken: a path is never longer (PATH_MAX), so a longer pattern could
    // match nothing, and the cost of matching stays within this many steps a byte.
    static constexpr size_t kLongest = PATH_MAX;

    // Reads one line as a gitignore file holds it; `comments`: a line starting with "#" is one.
    Parse Read(std::string_view line, bool comments, std::string* error);

    bool Negated() const { return negated_; }
    bool FoldersOnly() const { return foldersOnly_; }
    // Matched on the whole path below the top, else on the entry's name alone.
    bool OnPath() const { return onPath_; }
    // `text`: the path below the top (OnPath) or the name, with no "/" at either end.
    bool Matches(std::string_view text) const;
    // OnPath: whether the pattern could match an entry of the folder whose path below the top is
    // `folder` ("" or ending in "/", holding `depth` of them); false rules every entry there out.
    bool MayMatchIn(std::string_view folder, size_t depth) const;
    // The bytes every match ends with; empty where the pattern ends in a wildcard.
    std::string_view Ending() const { return tail_; }

  private:
    enum class Op : uint8_t {
        Byte,     // this byte
        AnyByte,  // "?": one byte but "/"
        Class,    // "[...]": one byte of the class, never "/"
        Star,     // "*": any bytes but "/"
        Segments, // "**/": zero or more whole folders; the next step is its inside
        Inside,   // within those folders: any bytes, leaving after a "/"
        Rest,     // a trailing "**": anything
    };
    struct Step {
        Op op;
        unsigned char byte = 0;
        uint32_t set = 0; // Class: index into sets_
    };
    enum class Shape : uint8_t { Exact, Suffix, General };

    bool Compile(std::string_view body, std::string* error);
    bool ReadClass(std::string_view body, size_t* at, std::string* error);
    bool Run(std::string_view text) const;

    std::vector<Step> steps_;
    std::vector<std::bitset<256>> sets_;
    std::string head_;  // the bytes every match begins with
    std::string tail_;  // the bytes every match ends with
    std::string inner_; // the longest bytes every match holds somewhere
    size_t headToSlash_ = 0, tailToSlash_ = 0, innerToSlash_ = 0; // each up to its last "/"
    size_t slashes_ = 0;                                          // the "/" every match holds
    size_t shortest_ = 0; // the fewest bytes a match can have
    bool deep_ = false;   // "**" may hold more "/"
    Shape shape_ = Shape::General;
    bool negated_ = false;
    bool foldersOnly_ = false;
    bool onPath_ = false;
};
