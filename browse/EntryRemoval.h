// Deleting or trashing entries of a surveyed tree, and its totals shrunk by what went.
#pragma once

#include "browse/BrowseTree.h"

#include <cstdint>
#include <string>
#include <vector>

struct RemovalReport {
    uint64_t entries = 0;
    double bytesFreed = 0;
    std::vector<std::string> problems; // one line each: "path: reason"
};

RemovalReport RemoveEntries(BrowseTree& tree, const std::vector<EntryIndex>& entries, bool toTrash);
