#include "survey/FileAttribute.h"

#include "platform/FileAttributeBits.h"
#include "support/TextHelpers.h"

bool FileAttribute::IsFolder() const {
    return (attributes & AttributeBit::Directory) != 0;
}

Text FormatEntryLine(const FileAttribute& entry) {
    Text line = entry.name;
    line += u" > ";
    line += FloatToText(entry.size);
    line += u'/';
    line += FloatToText(entry.storedSize);
    line += u'/';
    line += FloatToText(entry.occupiedSize);
    line += u'/';
    line += IntToText(entry.attributes);
    return line;
}

void ParseEntryLine(const Text& line, FileAttribute* entry) {
    Text rest;
    entry->name = SplitAtLast(line, u" > ", &rest);
    entry->size = TextToFloatDef(SplitAtFirst(rest, u"/", &rest), -1.0);
    entry->storedSize = TextToFloatDef(SplitAtFirst(rest, u"/", &rest), -1.0);
    entry->occupiedSize = TextToFloatDef(SplitAtFirst(rest, u"/", &rest), -1.0);
    int32_t bits = 0;
    entry->attributes = TextToInt(rest, &bits) ? bits : 0;
}
