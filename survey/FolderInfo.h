// The totals of one folder of a survey and its folder line (without the depth prefix):
// name " > " six sizes, four counts, attribute bits, "/" between the numbers.
#pragma once

#include "platform/Text.h"

#include <cstdint>

struct FolderInfo {
    Text name; // the surveyed folder's full path, or a folder's own name; ends with "/"
    double totalSize = 0;
    double totalStoredSize = 0;
    double totalOccupiedSize = 0;
    double subfolderSize = 0;
    double subfolderStoredSize = 0;
    double subfolderOccupiedSize = 0;
    int32_t fileCount = 0;
    int32_t totalFileCount = 0;
    int32_t folderCount = 0;
    int32_t totalFolderCount = 0;
    uint32_t attributes = 0;
    Text line;

    // Takes in the totals of a subfolder whose walk is complete.
    void AddSubfolder(const FolderInfo& sub);
    // Adds the subfolders' sums to the folder's own files once every subfolder is in.
    void CompleteTotals();

    // Whether a size reached the largest a folder line carries, which the line then holds: the
    // sum may have been larger. Told alike from a line read back, whose text cannot say more.
    bool Capped() const;

    // Appends the folder line to `out`, without touching `line`.
    void AppendLine(Text& out) const;
    // Fills every field from a folder line; what is missing or malformed takes -1.0 for
    // sizes, -1 for counts and 0 for the attribute bits.
    void ParseLine(const Text& text);
};
