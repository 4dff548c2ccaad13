// The walk's output that builds a browsed tree as the walk goes: each thread takes the tree's
// mutex about once per folder, as the folder opens, and puts in then what it held since: the
// entries of the folder before, and the totals of the folders closed meanwhile. So the tree can
// be shown while it grows, and the threads seldom wait for each other. Each folder takes the walk's
// own totals as it closes or is completed, and the files of several names counted once go to their
// first name in the walk's pre-order once every piece is joined: the totals then are the survey's,
// exactly.
#pragma once

#include "browse/BrowseTree.h"
#include "survey/WalkOutput.h"

#include <string>
#include <vector>

class BrowseTreeOutput : public WalkOutput {
  public:
    // Into `tree`: its root when `folder` is kNoEntry, else in place of `folder`'s entries.
    BrowseTreeOutput(BrowseTree& tree, EntryIndex folder);

    void Prepare(size_t threads) override;
    bool WantsEntries() const override { return true; }
    void OpenFolder(size_t thread, const WalkFolder& folder) override;
    void Entry(size_t thread, const WalkEntry& entry) override;
    void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                     const std::vector<LinkedFile>& linked) override;
    void Complete(size_t thread, WalkMark opened, int32_t depth, const FolderInfo& totals) override;
    void Marked(size_t thread, WalkMark mark) override;
    void Join(size_t thread, WalkMark from, WalkMark to) override;
    void Joined() override;

  private:
    struct Pending {
        BrowseEntry facts;
        size_t nameStart;
        size_t nameLength;
    };
    struct Closing {
        EntryIndex folder;
        TotalsChange totals; // the walk's, whole
    };
    struct Stream {
        std::vector<EntryIndex> opened; // by the stream's count of folders opened before
        std::vector<EntryIndex> open;   // the folders open now, the innermost last
        std::vector<Pending> pending;   // entries of `pendingFolder`, not in the tree yet
        EntryIndex pendingFolder = kNoEntry;
        std::string names;             // their names
        std::vector<Closing> closings; // folders closed since, the deepest first
        std::vector<uint32_t> rank;    // with linked files: each opened folder's pre-order place
    };

    // Puts in what the thread held, under the tree's mutex, which the caller holds.
    void Put(Stream& stream);
    // Puts in what the thread held, taking the mutex.
    void Flush(Stream& stream);
    void TakeTotals(EntryIndex folder, const TotalsChange& totals);
    void Raise(EntryIndex folder, const TotalsChange& change);
    void Settle();

    BrowseTree& tree_;
    const EntryIndex folder_;
    std::vector<Stream> streams_;
    std::vector<EntryIndex> linked_; // files of several names counted once, in the tree
    uint32_t ranked_ = 0;            // folders placed in pre-order so far
    bool walked_ = false;            // every thread is done: what they held is in
};
