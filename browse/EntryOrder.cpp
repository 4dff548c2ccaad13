#include "browse/EntryOrder.h"

#include "support/CaseFold.h"

#include <algorithm>

namespace {

// An entry with its sort key and its name's first bytes read once, so that most comparisons
// touch neither an entry block nor a name: a folder of 200,000 sorts in a few tens of ms.
struct Keyed {
    double key;
    uint64_t head[2]; // the name's first 16 bytes, big-endian: compare as the bytes do
    std::string_view name;
    EntryIndex entry;
};

// Bytes `from` to `from + 8` of `name` as a big-endian number, 0 past its end.
uint64_t HeadOf(std::string_view name, size_t from) {
    uint64_t head = 0;
    for (size_t i = from; i < from + 8; ++i)
        head = head << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return head;
}

// Bytewise, as std::string_view compares.
bool NameBefore(const Keyed& a, const Keyed& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return a.name < b.name;
}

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
    // Kept from sort to sort: a large folder's keys would otherwise come in fresh pages, each a
    // page fault, every time a key re-sorts it.
    thread_local std::vector<Keyed> keyed;
    keyed.clear();
    keyed.reserve(entries.size());
    for (const EntryIndex e : entries) {
        const std::string_view name = tree.NameOf(e);
        keyed.push_back({KeyOf(tree.At(e), order), {HeadOf(name, 0), HeadOf(name, 8)}, name, e});
    }
    const bool byName = order.key == SortKey::Name;
    const bool reversed = order.reversed;
    std::sort(keyed.begin(), keyed.end(), [byName, reversed](const Keyed& a, const Keyed& b) {
        if (byName) return reversed ? NameBefore(b, a) : NameBefore(a, b);
        if (a.key != b.key) return reversed ? a.key < b.key : a.key > b.key;
        return NameBefore(a, b);
    });
    for (size_t i = 0; i < keyed.size(); ++i) entries[i] = keyed[i].entry;
}

void KeepMatching(const BrowseTree& tree, std::vector<EntryIndex>& entries, std::string_view text) {
    if (text.empty()) return;
    std::string wanted, name;
    FoldCase(text, wanted);
    std::erase_if(entries, [&](EntryIndex e) {
        FoldCase(tree.NameOf(e), name);
        return name.find(wanted) == std::string::npos;
    });
}
