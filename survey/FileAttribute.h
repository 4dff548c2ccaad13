// One entry of a folder listing, parsed: name, three sizes and attribute bits.
#pragma once

#include "support/Text.h"

#include <cstdint>

struct FileAttribute {
    Text name;               // a folder's name ends with "/"
    double size = 0;         // -1 for a folder
    double storedSize = 0;   // the bytes the data takes where sparse or compressed
    double occupiedSize = 0; // storedSize rounded up to whole clusters
    int32_t attributes = 0;
};
