/*
 * Converts between a FolderInfo and its line of text, in both directions. AppendFolderLine writes
 * the name, six sizes, four counts and the attribute bits; ParseFolderLine refuses a line at the
 * first field out of form, while ReadFolderLineLeniently puts a default in place of a bad figure
 * and goes on. All three list the fields in the same order, so a change to one must be made in the
 * others. The depth prefix is written and read apart, and the line readers expect it to be gone
 * already.
 */
#include "result/FolderLine.h"

#include "support/ControlCharacters.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool IsDigit(char16_t u) {
    return u >= u'0' && u <= u'9';
}

// A whole number of at most `digits` digits, and no sign.
bool ParseDigits(TextView field, size_t digits, int64_t* value) {
    // The limit on length also prevents overflow: the callers allow at most 15 digits, far below
    // the int64_t limit. `value` is left alone on failure.
    if (field.empty() || field.size() > digits) return false;
    int64_t n = 0;
    for (char16_t u : field) {
        if (!IsDigit(u)) return false;
        n = n * 10 + (u - u'0');
    }
    *value = n;
    return true;
}

bool ParseSize(TextView field, double* value) {
    int64_t whole = 0;
    // Up to fifteen digits stay below 2^53, so the conversion to double is exact.
    if (ParseDigits(field, 15, &whole)) {
        *value = static_cast<double>(whole);
        return true;
    }
    // Sizes of 10^15 and more are written in general notation. The cap's fifteen digits round
    // up, so it reads back a little above itself; anything beyond is an edited or damaged line.
    static const double most = TextToFloatDef(FloatToText(kMostLineSize), kMostLineSize);
    // Demanding a digit first keeps out signs, blanks and words a float reader might accept. Text
    // that does not parse becomes NaN, which fails each comparison below; 0.5 fails the floor
    // test.
    if (field.empty() || !(IsDigit(field[0]))) return false;
    *value = TextToFloatDef(Text(field), std::nan(""));
    return *value >= 0 && *value <= most && *value == std::floor(*value);
}

} // namespace

void AppendDepthPrefix(Text& out, int32_t depth) {
    AppendIntText(out, depth);
    out += u',';
}

bool ReadDepth(TextView line, int32_t* depth, TextView* rest) {
    const size_t comma = line.find(u',');
    // `rest` is set even when the depth turns out bad. Without a comma the whole line is read as
    // the depth.
    if (rest != nullptr) *rest = comma == TextView::npos ? TextView() : line.substr(comma + 1);
    return TextToInt(Text(line.substr(0, comma)), depth) && *depth >= 0;
}

int32_t StrictDepth(TextView line, TextView* rest) {
    // Ten digits can exceed an int32_t, so the range is checked after parsing: "2147483647"
    // passes, "2147483648" gives -1. `rest` is set only on success.
    const size_t comma = line.find(u',');
    int64_t depth = 0;
    if (comma == TextView::npos || !ParseDigits(line.substr(0, comma), 10, &depth) ||
        depth > std::numeric_limits<int32_t>::max())
        return -1;
    *rest = line.substr(comma + 1);
    return static_cast<int32_t>(depth);
}

void AppendNameForLine(Text& out, TextView name) {
    // Only what is appended from here on is converted; the depth prefix already in `out` stays as
    // it is.
    const size_t at = out.size();
    out += name;
    CarryControls(out, at);
}

std::string CappedSizesNote(int64_t folders) {
    // Changing the cap without rewording the note stops the build.
    static_assert(kMostLineSize == 0x1p63, "the note names the cap");
    return "sizes capped at 8 EiB (2^63 bytes) in " + std::to_string(folders) +
           (folders == 1 ? " folder" : " folders");
}

bool ParseFolderLine(TextView rest, FolderInfo* info, const char** why) {
    const char* unused = nullptr;
    const char*& reason = why != nullptr ? *why : unused;
    // The numbers never hold " > ", a Linux name may: the name ends at the last one.
    const size_t cut = rest.rfind(u" > ");
    if (cut == TextView::npos || cut == 0) {
        reason = "no name and figures";
        return false;
    }
    TextView numbers = rest.substr(cut + 3);
    TextView fields[11];
    for (int k = 0; k < 11; ++k) {
        const size_t slash = numbers.find(u'/');
        // A slash must follow each of the first ten fields and none the eleventh, so both too few
        // and too many figures are refused.
        if ((slash == TextView::npos) != (k == 10)) {
            reason = "not eleven figures";
            return false;
        }
        fields[k] = numbers.substr(0, slash);
        if (k < 10) numbers.remove_prefix(slash + 1);
    }
    // The sizes go straight into `info`, so after a failure it may be partly overwritten; only
    // true makes it usable as a whole.
    double* sizes[] = {&info->totalSize,           &info->totalStoredSize,
                       &info->totalOccupiedSize,   &info->subfolderSize,
                       &info->subfolderStoredSize, &info->subfolderOccupiedSize};
    for (int k = 0; k < 6; ++k) {
        if (!ParseSize(fields[k], sizes[k])) {
            reason = "a size that is no whole number from 0 to 2^63";
            return false;
        }
    }
    int32_t* counts[] = {&info->fileCount, &info->totalFileCount, &info->folderCount,
                         &info->totalFolderCount};
    int64_t value = 0;
    for (int k = 0; k < 4; ++k) {
        if (!ParseDigits(fields[6 + k], 10, &value) ||
            value > std::numeric_limits<int32_t>::max()) {
            reason = "a count that is no whole number from 0 to 2^31 - 1";
            return false;
        }
        *counts[k] = static_cast<int32_t>(value);
    }
    if (!ParseDigits(fields[10], 10, &value) || value > std::numeric_limits<uint32_t>::max()) {
        reason = "attribute bits out of range";
        return false;
    }
    info->attributes = static_cast<uint32_t>(value);
    // The name is taken as the line carries it; carried control characters are not turned back
    // here.
    info->name = Text(rest.substr(0, cut));
    return true;
}

void AppendFolderLine(Text& out, const FolderInfo& info) {
    AppendNameForLine(out, info.name);
    out += u" > ";
    for (double size : {info.totalSize, info.totalStoredSize, info.totalOccupiedSize,
                        info.subfolderSize, info.subfolderStoredSize, info.subfolderOccupiedSize}) {
        // The cap applies to the written figure only; `info` keeps its larger sum.
        AppendFloatText(out, std::min(size, kMostLineSize));
        out += u'/';
    }
    for (int32_t count :
         {info.fileCount, info.totalFileCount, info.folderCount, info.totalFolderCount}) {
        AppendIntText(out, count);
        out += u'/';
    }
    AppendIntText(out, info.attributes);
}

// Uses >= because a size read back from a capped line is no smaller than the cap, and may be
// slightly above it through rounding.
bool SizesCapped(const FolderInfo& info) {
    for (double size : {info.totalSize, info.totalStoredSize, info.totalOccupiedSize,
                        info.subfolderSize, info.subfolderStoredSize, info.subfolderOccupiedSize})
        if (size >= kMostLineSize) return true;
    return false;
}

void ReadFolderLineLeniently(const Text& text, FolderInfo* info) {
    // The numbers never hold " > ", a Linux name may: the name ends at the last one.
    Text rest;
    info->name = SplitAtLast(text, u" > ", &rest);
    for (double* size :
         {&info->totalSize, &info->totalStoredSize, &info->totalOccupiedSize, &info->subfolderSize,
          &info->subfolderStoredSize, &info->subfolderOccupiedSize})
        *size = TextToFloatDef(SplitAtFirst(rest, u"/", &rest), -1.0);
    for (int32_t* count :
         {&info->fileCount, &info->totalFileCount, &info->folderCount, &info->totalFolderCount}) {
        // The explicit -1 on failure means the result does not depend on what TextToInt leaves in
        // `value`.
        int32_t value = -1;
        *count = TextToInt(SplitAtFirst(rest, u"/", &rest), &value) ? value : -1;
    }
    // Bits are never negative: a minus sign makes the field as bad as any other.
    int32_t bits = 0;
    info->attributes =
        TextToInt(SplitAtFirst(rest, u"/"), &bits) && bits >= 0 ? static_cast<uint32_t>(bits) : 0;
}
