#include "survey/FolderInfo.h"

#include "support/TextHelpers.h"
#include "survey/ResultFile.h"

#include <algorithm>

void FolderInfo::AppendLine(Text& out) const {
    AppendNameForLine(out, name);
    out += u" > ";
    for (double size : {totalSize, totalStoredSize, totalOccupiedSize, subfolderSize,
                        subfolderStoredSize, subfolderOccupiedSize}) {
        AppendFloatText(out, std::min(size, kMostLineSize));
        out += u'/';
    }
    for (int32_t count : {fileCount, totalFileCount, folderCount, totalFolderCount}) {
        AppendIntText(out, count);
        out += u'/';
    }
    AppendIntText(out, attributes);
}

bool FolderInfo::Capped() const {
    for (double size : {totalSize, totalStoredSize, totalOccupiedSize, subfolderSize,
                        subfolderStoredSize, subfolderOccupiedSize})
        if (size >= kMostLineSize) return true;
    return false;
}

void FolderInfo::ParseLine(const Text& text) {
    line = text;
    // The numbers never hold " > ", a Linux name may: the name ends at the last one.
    Text rest;
    name = SplitAtLast(text, u" > ", &rest);
    for (double* size : {&totalSize, &totalStoredSize, &totalOccupiedSize, &subfolderSize,
                         &subfolderStoredSize, &subfolderOccupiedSize})
        *size = TextToFloatDef(SplitAtFirst(rest, u"/", &rest), -1.0);
    for (int32_t* count : {&fileCount, &totalFileCount, &folderCount, &totalFolderCount}) {
        int32_t value = -1;
        *count = TextToInt(SplitAtFirst(rest, u"/", &rest), &value) ? value : -1;
    }
    // Bits are never negative: a minus sign makes the field as bad as any other.
    int32_t bits = 0;
    attributes =
        TextToInt(SplitAtFirst(rest, u"/"), &bits) && bits >= 0 ? static_cast<uint32_t>(bits) : 0;
}

void FolderInfo::AddSubfolder(const FolderInfo& sub) {
    subfolderSize += sub.totalSize;
    subfolderStoredSize += sub.totalStoredSize;
    subfolderOccupiedSize += sub.totalOccupiedSize;
    totalFileCount += sub.totalFileCount;
    folderCount += 1;
    totalFolderCount += sub.totalFolderCount;
}

void FolderInfo::CompleteTotals() {
    totalSize += subfolderSize;
    totalStoredSize += subfolderStoredSize;
    totalOccupiedSize += subfolderOccupiedSize;
    totalFileCount += fileCount;
    totalFolderCount += folderCount;
}
