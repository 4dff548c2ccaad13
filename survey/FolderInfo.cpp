/*
 * Sums folder totals from the bottom up: each finished subfolder is added to its parent before the
 * parent's own totals are completed.
 */
#include "survey/FolderInfo.h"

void FolderInfo::AddSubfolder(const FolderInfo& sub) {
    subfolderSize += sub.totalSize;
    subfolderStoredSize += sub.totalStoredSize;
    subfolderOccupiedSize += sub.totalOccupiedSize;
    totalFileCount += sub.totalFileCount;
    folderCount += 1;
    totalFolderCount += sub.totalFolderCount;
}

// Run once per folder: a second call would add the subfolders' sums again.
void FolderInfo::CompleteTotals() {
    totalSize += subfolderSize;
    totalStoredSize += subfolderStoredSize;
    totalOccupiedSize += subfolderOccupiedSize;
    totalFileCount += fileCount;
    totalFolderCount += folderCount;
}
