#include "survey/FolderInfo.h"

#include "support/TextHelpers.h"

Text NameForLine(const Text& name) {
    Text shown = name;
    for (char16_t& u : shown) {
        if (u < 0x20)
            u = static_cast<char16_t>(0x2400 + u);
        else if (u == 0x7F)
            u = 0x2421;
    }
    return shown;
}

const Text& FolderInfo::FormatLine() {
    line = NameForLine(name);
    line += u" > ";
    for (double size : {totalSize, totalStoredSize, totalOccupiedSize, subfolderSize,
                        subfolderStoredSize, subfolderOccupiedSize}) {
        line += FloatToText(size);
        line += u'/';
    }
    for (int32_t count : {fileCount, totalFileCount, folderCount, totalFolderCount}) {
        line += IntToText(count);
        line += u'/';
    }
    line += IntToText(attributes);
    return line;
}

void FolderInfo::ParseLine(const Text& text) {
    line = text;
    // The numbers never hold " > ", a Linux name may: the name ends at the last one.
    size_t cut = text.rfind(u" > ");
    Text rest;
    if (cut == Text::npos) {
        name = text;
    } else {
        name = text.substr(0, cut);
        rest = text.substr(cut + 3);
    }
    for (double* size : {&totalSize, &totalStoredSize, &totalOccupiedSize, &subfolderSize,
                         &subfolderStoredSize, &subfolderOccupiedSize})
        *size = TextToFloatDef(SplitAtFirst(rest, u"/", &rest), -1.0);
    for (int32_t* count : {&fileCount, &totalFileCount, &folderCount, &totalFolderCount}) {
        int32_t value = -1;
        *count = TextToInt(SplitAtFirst(rest, u"/", &rest), &value) ? value : -1;
    }
    int32_t bits = 0;
    attributes = TextToInt(SplitAtFirst(rest, u"/"), &bits) ? static_cast<uint32_t>(bits) : 0;
}
