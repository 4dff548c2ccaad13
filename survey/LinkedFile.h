// A file of several hard links met by a walk that counts such a file once: its sizes wait for
// the end of the walk, to go to the first of its names in the result's pre-order.
#pragma once

#include <cstdint>

struct LinkedFile {
    uint64_t device;
    uint64_t inode;
    double size;
    double storedSize;
    double occupiedSize;
};
