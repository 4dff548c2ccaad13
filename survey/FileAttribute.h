// One entry of a folder listing, parsed: name, three sizes and attribute bits.
#pragma once

#include "platform/NameCodec.h"
#include "support/Text.h"

#include <cstdint>
#include <string>

struct FileAttribute {
    Text name;               // a folder's name ends with "/"
    double size = 0;         // -1 for a folder
    double storedSize = 0;   // the bytes the data takes where sparse or compressed
    double occupiedSize = 0; // storedSize rounded up to whole clusters
    int32_t attributes = 0;
};

// A folder entry's name as the system takes it: its bytes, without the trailing "/".
inline std::string FolderNameBytes(const Text& name) {
    return TextToBytes(TextView(name).substr(0, name.empty() ? 0 : name.size() - 1));
}
