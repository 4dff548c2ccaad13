#include "browse/EntryOrder.h"

#include "support/CaseFold.h"

#include <algorithm>

namespace {

// An entry with its sort key read once, so that the sort touches no entry block.
struct Keyed {
    double key;
    std::string_view name;
    EntryIndex entry;
};

// The key that puts the largest or newest first; the name sort uses none.
double KeyOf(const BrowseEntry& entry, const EntryOrder& order) {
    switch (order.key) {
    case SortKey::Size:
        return ShownSize(entry, order.logical);
    case SortKey::Count:
        return static_cast<double>(entry.Below());
    case SortKey::Time:
        return static_cast<double>(entry.Time());
    case SortKey::Name:
        break;
    }
    return 0;
}

} // namespace

void SortEntries(const BrowseTree& tree, std::vector<EntryIndex>& entries,
                 const EntryOrder& order) {
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (const EntryIndex e : entries)
        keyed.push_back({KeyOf(tree.At(e), order), tree.NameOf(e), e});
    const bool byName = order.key == SortKey::Name;
    const bool reversed = order.reversed;
    std::sort(keyed.begin(), keyed.end(), [byName, reversed](const Keyed& a, const Keyed& b) {
        if (byName) return reversed ? b.name < a.name : a.name < b.name;
        if (a.key != b.key) return reversed ? a.key < b.key : a.key > b.key;
        return a.name < b.name;
    });
    for (size_t i = 0; i < keyed.size(); ++i) entries[i] = keyed[i].entry;
}

void KeepMatching(const BrowseTree& tree, std::vector<EntryIndex>& entries, std::string_view text) {
    if (text.empty()) return;
    const std::string wanted = FoldCase(text);
    std::erase_if(entries, [&](EntryIndex e) {
        return FoldCase(tree.NameOf(e)).find(wanted) == std::string::npos;
    });
}
