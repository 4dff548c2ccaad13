#include "browse/EntryRemoval.h"

// Stand-in until the removal lands: removes nothing.
RemovalReport RemoveEntries(BrowseTree& tree, const std::vector<EntryIndex>& entries,
                            bool toTrash) {
    (void)toTrash;
    RemovalReport report;
    for (const EntryIndex e : entries)
        report.problems.push_back(tree.PathOf(e) + ": not built yet");
    return report;
}
