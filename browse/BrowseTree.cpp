/*
 * Keeps each folder's entries as a singly linked list: the folder points at its first entry, each
 * entry at the next one and back at its parent. Adding an entry links it but leaves the totals
 * above alone, so the caller raises them separately, while Detach and Empty unlink and subtract in
 * one call. Nothing here takes the mutex; that is left to the caller.
 */
#include "browse/BrowseTree.h"

#include <new>

TotalsChange TotalsOf(const BrowseEntry& entry) {
    TotalsChange change;
    // A linked name without Counted adds no bytes but still adds 1 to the files below.
    const bool counted = !entry.Is(EntryFlag::Linked) || entry.Is(EntryFlag::Counted);
    if (counted) {
        change.size = entry.size;
        change.storedSize = entry.storedSize;
        change.occupiedSize = entry.occupiedSize;
    }
    if (entry.IsFolder()) {
        change.files = entry.files;
        // The folder itself counts too: one with 3 folders below it adds 4.
        change.folders = int64_t{entry.folders} + 1;
    } else if (entry.Is(EntryFlag::NotEntered)) {
        change.folders = 1; // a link to a folder: the walk counts it as a folder
    } else if (entry.Type() == EntryType::OwnFiles) {
        change.files = entry.files;
    } else if (!entry.Is(EntryFlag::Unreadable)) {
        change.files = 1;
    }
    return change;
}

std::string BrowseTree::PathOf(EntryIndex entry) const {
    std::vector<EntryIndex> chain;
    // Parents are reached from the entry upwards, so the chain is written out in reverse, root
    // first.
    for (EntryIndex e = entry; e != kNoEntry; e = At(e).parent) chain.push_back(e);
    std::string path;
    for (auto e = chain.rbegin(); e != chain.rend(); ++e) {
        // A root named "/" already ends in the separator: "/" and "usr" give "/usr".
        if (!path.empty() && path.back() != '/') path += '/';
        path += NameOf(*e);
    }
    if (At(entry).IsFolder() && path.back() != '/') path += '/';
    return path;
}

void BrowseTree::EntriesOf(EntryIndex folder, std::vector<EntryIndex>& out) const {
    out.clear();
    for (EntryIndex e = At(folder).first; e != kNoEntry; e = At(e).next) out.push_back(e);
}

bool BrowseTree::IsWithin(EntryIndex entry, EntryIndex folder) const {
    for (EntryIndex e = entry; e != kNoEntry; e = At(e).parent)
        if (e == folder) return true;
    return false;
}

EntryIndex BrowseTree::AddRoot(std::string_view name, const BrowseEntry& facts) {
    root_ = Add(kNoEntry, name, facts);
    return root_;
}

EntryIndex BrowseTree::Add(EntryIndex folder, std::string_view name, const BrowseEntry& facts) {
    // The index kNoEntry marks the end of a list, so no entry may get it.
    if (count_ == kNoEntry) throw std::bad_alloc();
    // The block must be there before At(index) below reaches into it.
    if (count_ % kBlock == 0) blocks_.push_back(TakeLargeBlock());
    const EntryIndex index = static_cast<EntryIndex>(count_);
    BrowseEntry& entry = *new (&At(index)) BrowseEntry(facts);
    entry.name = names_.Add(name);
    entry.parent = folder;
    entry.first = kNoEntry;
    if (folder != kNoEntry) {
        BrowseEntry& parent = At(folder);
        // The new entry goes in front, which saves a walk to the list's end: A added, then B,
        // lists as B, A.
        entry.next = parent.first;
        parent.first = index;
    } else {
        entry.next = kNoEntry;
    }
    ++count_;
    return index;
}

void BrowseTree::AddUp(EntryIndex folder, const TotalsChange& change) {
    for (EntryIndex e = folder; e != kNoEntry; e = At(e).parent) AddTotals(At(e), change);
}

void AddTotals(BrowseEntry& folder, const TotalsChange& change) {
    folder.size += change.size;
    folder.storedSize += change.storedSize;
    folder.occupiedSize += change.occupiedSize;
    // The sum is made in 64 signed bits, so a negative change works: 5 and -2 give 3.
    folder.files = static_cast<uint32_t>(folder.files + change.files);
    folder.folders = static_cast<uint32_t>(folder.folders + change.folders);
}

void BrowseTree::Detach(EntryIndex entry) {
    BrowseEntry& gone = At(entry);
    const EntryIndex folder = gone.parent;
    if (folder == kNoEntry) return;
    // Points at the field that holds the index, so the first entry is unlinked just as a later
    // one.
    EntryIndex* link = &At(folder).first;
    while (*link != kNoEntry && *link != entry) link = &At(*link).next;
    if (*link == entry) *link = gone.next;
    gone.next = kNoEntry;
    AddUp(folder, -TotalsOf(gone));
}

void BrowseTree::Empty(EntryIndex folder) {
    BrowseEntry& entry = At(folder);
    // The folder stays in its parent, so its folders are taken away without the 1 that TotalsOf
    // adds.
    AddUp(folder, -TotalsChange{entry.size, entry.storedSize, entry.occupiedSize, entry.files,
                                entry.folders});
    entry.first = kNoEntry;
    entry.size = entry.storedSize = entry.occupiedSize = 0;
    entry.files = entry.folders = 0;
}
