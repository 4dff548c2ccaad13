// Deleting or trashing entries of a browsed tree, safely where other users may change the disk
// meanwhile: each entry is reached from the surveyed folder one checked folder at a time, and
// the tree's totals shrink by what actually went.
#pragma once

#include "browse/BrowseTree.h"
#include "browse/TreeSurvey.h"

#include <cstdint>
#include <string>
#include <vector>

struct RemovalReport {
    uint64_t entries = 0; // names removed or moved to the trash, with everything below them
    double bytesFreed = 0;
    std::vector<std::string> problems; // one line each: "path: reason", the path as bytes
};

// Removes `entries` of `tree` (or moves them to the trash), each at most once: one below
// another of the list goes with it. The surveyed folder itself is refused, as are a folder on
// another file system and every entry of a tree read from a saved survey. An entry or a folder on
// its way that is no longer the one the survey saw is refused and nothing of it removed; a folder
// removed in part is surveyed again with `options`, those of the survey that made the tree, so
// its totals are exact. Takes the tree's mutex while it reads or changes the tree.
RemovalReport RemoveEntries(BrowseTree& tree, const std::vector<EntryIndex>& entries, bool toTrash,
                            const TreeSurveyOptions& options = TreeSurveyOptions());
