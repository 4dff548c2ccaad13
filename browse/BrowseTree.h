// Every entry of one surveyed tree, files included, as the browser shows it: built by the walk
// while it runs (BrowseTreeOutput) or read from a saved survey, and changed as entries are
// deleted, trashed or surveyed again. Entries live in blocks that never move.
#pragma once

#include "browse/BrowseEntry.h"
#include "browse/NameStore.h"
#include "platform/LargeBlock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A change of a folder's totals: what is added below it (negative: taken away).
struct TotalsChange {
    double size = 0;
    double storedSize = 0;
    double occupiedSize = 0;
    int64_t files = 0;
    int64_t folders = 0;

    TotalsChange& operator+=(const TotalsChange& other) {
        size += other.size;
        storedSize += other.storedSize;
        occupiedSize += other.occupiedSize;
        files += other.files;
        folders += other.folders;
        return *this;
    }
    TotalsChange operator-() const { return {-size, -storedSize, -occupiedSize, -files, -folders}; }
};

class BrowseTree {
  public:
    BrowseTree() = default;
    BrowseTree(const BrowseTree&) = delete;
    BrowseTree& operator=(const BrowseTree&) = delete;

    // Held by whoever changes the tree and, while a survey may change it, by whoever reads it.
    std::mutex& Mutex() const { return mutex_; }

    // The surveyed folder; kNoEntry until it is in.
    EntryIndex Root() const { return root_; }
    // Entries made, removed ones included.
    size_t Count() const { return count_; }
    // Bytes held for the entries and their blocks, names apart: the benchmark's figure.
    size_t EntryBytes() const {
        return count_ * sizeof(BrowseEntry) + blocks_.capacity() * sizeof(blocks_[0]) +
               sizeof(*this);
    }
    // Bytes held for the names.
    size_t NameBytes() const { return names_.Bytes(); }
    BrowseEntry& At(EntryIndex entry) { return Block(entry / kBlock)[entry % kBlock]; }
    const BrowseEntry& At(EntryIndex entry) const { return Block(entry / kBlock)[entry % kBlock]; }
    // Its name as bytes; the root's: the surveyed folder's full path, without a last "/"
    // unless it is "/".
    std::string_view NameOf(EntryIndex entry) const { return names_.Get(At(entry).name); }
    // Its full path as bytes; a folder's ends with "/".
    std::string PathOf(EntryIndex entry) const;
    // The folder's entries, in no order.
    void EntriesOf(EntryIndex folder, std::vector<EntryIndex>& out) const;
    // Whether `entry` is `folder` or lies below it.
    bool IsWithin(EntryIndex entry, EntryIndex folder) const;

    // The surveyed folder: `name` as NameOf gives it. Once only.
    EntryIndex AddRoot(std::string_view name, const BrowseEntry& facts);
    // A new entry of `folder`, with `facts` (name, parent and links are set here). Throws
    // std::bad_alloc past 4 G entries.
    EntryIndex Add(EntryIndex folder, std::string_view name, const BrowseEntry& facts);
    // Adds `change` to `folder`'s totals and to every folder above it.
    void AddUp(EntryIndex folder, const TotalsChange& change);
    // Takes `entry` out of its folder, and its totals (its own sizes, for a file) out of every
    // folder above it; it and what lies below stay in the blocks, unreachable.
    void Detach(EntryIndex entry);
    // Takes every entry of `folder` out of it and empties its totals, and those above lose them.
    void Empty(EntryIndex folder);

    // The device the surveyed folder lies on: every entry the walk entered lies on it.
    uint64_t device = 0;
    // Where the tree came from when it was read from a saved survey: it cannot be changed.
    bool readOnly = false;

  private:
    static constexpr size_t kBlock = kLargeBlockBytes / sizeof(BrowseEntry);
    BrowseEntry* Block(size_t block) const {
        return static_cast<BrowseEntry*>(blocks_[block].get());
    }
    mutable std::mutex mutex_;
    std::vector<LargeBlock> blocks_; // each holds kBlock entries, made as they are added
    NameStore names_;
    size_t count_ = 0;
    EntryIndex root_ = kNoEntry;
};

// What an entry adds to the totals of the folders above it: a folder itself and everything it
// holds, a file itself.
TotalsChange TotalsOf(const BrowseEntry& entry);
// Adds `change` to the totals of the one folder `folder`.
void AddTotals(BrowseEntry& folder, const TotalsChange& change);
