#include "browse/BrowseTreeOutput.h"

#include "platform/FileAttributeBits.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace {
// Entries a thread holds before it takes the tree's mutex: a huge folder still shows as it
// is listed, and the lock is taken once per batch, not per entry.
constexpr size_t kBatch = 2048;

// Levels above a folder that its entries' figures reach as they come in, before the folders
// there close and take the walk's own totals: the figures of any tree a person browses stay
// live, and a chain a hundred thousand deep does not cost a hundred thousand steps per folder.
constexpr size_t kLiveLevels = 64;

// A folder's totals as the walk summed them.
TotalsChange WholeTotals(const FolderInfo& totals) {
    return {totals.totalSize, totals.totalStoredSize, totals.totalOccupiedSize,
            totals.totalFileCount, totals.totalFolderCount};
}

// The facts of an entry the walk stat-ed.
BrowseEntry FactsOf(const EntryStat& stat) {
    BrowseEntry facts;
    facts.inode = stat.inode;
    facts.SetTime(stat.mtime);
    return facts;
}
} // namespace

BrowseTreeOutput::BrowseTreeOutput(BrowseTree& tree, EntryIndex folder)
    : tree_(tree), folder_(folder) {}

void BrowseTreeOutput::Prepare(size_t threads) {
    streams_.assign(threads, Stream());
    if (folder_ == kNoEntry) return;
    std::lock_guard<std::mutex> lock(tree_.Mutex());
    tree_.Empty(folder_);
}

void BrowseTreeOutput::OpenFolder(size_t thread, const WalkFolder& folder) {
    Stream& stream = streams_[thread];
    BrowseEntry facts = FactsOf(*folder.stat);
    const bool link = folder.stat->kind == EntryKind::Link;
    facts.SetType(link ? EntryType::Link : EntryType::Folder);
    facts.SetFlag(EntryFlag::Unreadable, folder.readError);
    facts.SetFlag(EntryFlag::NotEntered, !folder.entered);
    std::lock_guard<std::mutex> lock(tree_.Mutex());
    Put(stream);
    EntryIndex index;
    if (folder.depth == 0 && folder_ == kNoEntry) {
        index = tree_.AddRoot(folder.name, facts);
        tree_.device = folder.stat->device;
    } else if (folder.depth == 0) {
        index = folder_;
        BrowseEntry& entry = tree_.At(index);
        entry.inode = facts.inode;
        entry.SetTime(facts.Time());
        entry.SetFlag(EntryFlag::Unreadable, folder.readError);
    } else {
        const EntryIndex parent = streams_[folder.parent.thread].opened[folder.parent.at.opened];
        index = tree_.Add(parent, folder.name, facts);
        Raise(parent, TotalsOf(tree_.At(index)));
    }
    stream.opened.resize(folder.at.opened + 1, kNoEntry);
    stream.opened[folder.at.opened] = index;
    stream.open.push_back(index);
}

void BrowseTreeOutput::Entry(size_t thread, const WalkEntry& entry) {
    if (entry.kind == WalkEntry::Kind::ExcludedFile ||
        entry.kind == WalkEntry::Kind::ExcludedFolder)
        return; // left out: the survey does not count it, and it is not shown
    Stream& stream = streams_[thread];
    if (!stream.closings.empty()) Flush(stream); // entries always come before closings
    stream.pendingFolder = stream.open.back();
    Pending pending{};
    if (entry.kind == WalkEntry::Kind::Unreadable) {
        pending.facts.SetType(EntryType::Other);
        pending.facts.SetFlag(EntryFlag::Unreadable, true);
    } else {
        const EntryStat& stat = *entry.stat;
        pending.facts = FactsOf(stat);
        pending.facts.SetType(stat.kind == EntryKind::Regular ? EntryType::File
                              : stat.kind == EntryKind::Link  ? EntryType::Link
                                                              : EntryType::Other);
        pending.facts.size = stat.size;
        pending.facts.storedSize = stat.storedSize;
        pending.facts.occupiedSize = entry.occupiedSize;
        pending.facts.files = stat.links;
        pending.facts.SetFlag(EntryFlag::Linked, entry.linked);
    }
    pending.nameStart = stream.names.size();
    pending.nameLength = entry.name.size();
    stream.names += entry.name;
    stream.pending.push_back(pending);
    if (stream.pending.size() >= kBatch) Flush(stream);
}

void BrowseTreeOutput::Put(Stream& stream) {
    if (!stream.pending.empty()) {
        TotalsChange change;
        for (const Pending& p : stream.pending) {
            const EntryIndex index = tree_.Add(
                stream.pendingFolder,
                std::string_view(stream.names).substr(p.nameStart, p.nameLength), p.facts);
            change += TotalsOf(p.facts);
            if (p.facts.Is(EntryFlag::Linked)) linked_.push_back(index);
        }
        Raise(stream.pendingFolder, change);
        stream.pending.clear();
        stream.names.clear();
    }
    for (const Closing& closing : stream.closings) TakeTotals(closing.folder, closing.totals);
    stream.closings.clear();
}

void BrowseTreeOutput::Flush(Stream& stream) {
    if (stream.pending.empty() && stream.closings.empty()) return;
    std::lock_guard<std::mutex> lock(tree_.Mutex());
    Put(stream);
}

void BrowseTreeOutput::CloseFolder(size_t thread, const WalkFolder& folder,
                                   const FolderInfo* totals, const std::vector<LinkedFile>&) {
    Stream& stream = streams_[thread];
    const EntryIndex index = stream.open.back();
    stream.open.pop_back();
    if (!totals || !folder.entered) return;
    stream.closings.push_back({index, WholeTotals(*totals)});
}

void BrowseTreeOutput::Marked(size_t thread, WalkMark) {
    // A thread's piece of work starts or ends here: what it held goes in, not left waiting
    // while the thread waits for more.
    Flush(streams_[thread]);
}

void BrowseTreeOutput::Complete(size_t thread, WalkMark opened, int32_t, const FolderInfo& totals) {
    std::lock_guard<std::mutex> lock(tree_.Mutex());
    if (!walked_) {
        for (Stream& stream : streams_) Put(stream);
        walked_ = true;
    }
    TakeTotals(streams_[thread].opened[opened.opened], WholeTotals(totals));
}

// The folder's totals become the walk's; the folders above take the difference, so that each
// stays the sum of what it holds.
void BrowseTreeOutput::TakeTotals(EntryIndex folder, const TotalsChange& totals) {
    const BrowseEntry& entry = tree_.At(folder);
    TotalsChange change;
    change.size = totals.size - entry.size;
    change.storedSize = totals.storedSize - entry.storedSize;
    change.occupiedSize = totals.occupiedSize - entry.occupiedSize;
    change.files = totals.files - entry.files;
    change.folders = totals.folders - entry.folders;
    if (folder == folder_) {
        // The folder surveyed again: those above it gave up its old totals as it started, and
        // none of its figures went past it since; they take its new totals now.
        AddTotals(tree_.At(folder), change);
        if (entry.parent != kNoEntry) tree_.AddUp(entry.parent, totals);
        return;
    }
    Raise(folder, change);
}

// Adds `change` to `folder` and to the folders above it as far as figures go live as the walk
// goes: kLiveLevels of them, and never past the folder surveyed again. Each folder's own closing
// corrects what lies further up.
void BrowseTreeOutput::Raise(EntryIndex folder, const TotalsChange& change) {
    size_t levels = kLiveLevels;
    for (EntryIndex e = folder; e != kNoEntry; e = tree_.At(e).parent) {
        AddTotals(tree_.At(e), change);
        if (e == folder_ || levels-- == 0) break;
    }
}

void BrowseTreeOutput::Join(size_t thread, WalkMark from, WalkMark to) {
    if (!walked_) {
        std::lock_guard<std::mutex> lock(tree_.Mutex());
        for (Stream& each : streams_) Put(each);
        walked_ = true;
    }
    if (linked_.empty()) return;
    Stream& stream = streams_[thread];
    stream.rank.resize(stream.opened.size(), 0);
    for (uint64_t i = from.opened; i < to.opened && i < stream.rank.size(); ++i)
        stream.rank[i] = ranked_++;
}

void BrowseTreeOutput::Joined() {
    if (!linked_.empty()) Settle();
    streams_.clear();
    streams_.shrink_to_fit();
}

// Each file of several names counted once goes, with its sizes, to its name in the folder that
// comes first in pre-order (the first of them there), and to every folder above.
void BrowseTreeOutput::Settle() {
    std::unordered_map<EntryIndex, uint32_t> rankOf;
    for (Stream& stream : streams_)
        for (size_t i = 0; i < stream.rank.size(); ++i) rankOf[stream.opened[i]] = stream.rank[i];
    std::lock_guard<std::mutex> lock(tree_.Mutex());
    std::unordered_map<uint64_t, EntryIndex> first;
    auto place = [&](EntryIndex e) {
        const auto rank = rankOf.find(tree_.At(e).parent);
        return std::pair(rank == rankOf.end() ? UINT32_MAX : rank->second, e);
    };
    for (const EntryIndex e : linked_) {
        auto [at, added] = first.try_emplace(tree_.At(e).inode, e);
        if (!added && place(e) < place(at->second)) at->second = e;
    }
    for (const auto& [inode, e] : first) {
        BrowseEntry& entry = tree_.At(e);
        entry.SetFlag(EntryFlag::Counted, true);
        TotalsChange change;
        change.size = entry.size;
        change.storedSize = entry.storedSize;
        change.occupiedSize = entry.occupiedSize;
        tree_.AddUp(entry.parent, change);
    }
    linked_.clear();
}
