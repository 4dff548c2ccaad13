// The totals of one folder of a survey, summed as the walk goes: its own files, then its
// subfolders' totals as each is complete. result/FolderLine writes and reads them as a line.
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

    // Takes in the totals of a subfolder whose walk is complete.
    void AddSubfolder(const FolderInfo& sub);
    // Adds the subfolders' sums to the folder's own files once every subfolder is in.
    void CompleteTotals();
};
