// The walk's output that builds a browsed tree as the walk goes: each thread's entries go in a
// batch at a time under the tree's mutex, with the totals above them, so that the tree can be
// shown while it grows. Each folder takes the walk's own totals as it closes or is completed,
// and the files of several names counted once go to their first name in the walk's pre-order
// once every piece is joined: the totals then are the survey's, exactly.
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
    void Join(size_t thread, WalkMark from, WalkMark to) override;
    void Joined() override;

  private:
    struct Pending {
        BrowseEntry facts;
        size_t nameStart;
        size_t nameLength;
    };
    struct Stream {
        std::vector<EntryIndex> opened; // by the stream's count of folders opened before
        std::vector<EntryIndex> open;   // the folders open now, the innermost last
        std::vector<Pending> pending;   // entries of the innermost folder, not in the tree yet
        std::string names;              // their names
        std::vector<uint32_t> rank;     // with linked files: each opened folder's pre-order place
    };

    void Flush(Stream& stream);
    void TakeTotals(EntryIndex folder, const FolderInfo& totals);
    void Settle();

    BrowseTree& tree_;
    const EntryIndex folder_;
    std::vector<Stream> streams_;
    std::vector<EntryIndex> linked_; // files of several names counted once, in the tree
    uint32_t ranked_ = 0;            // folders placed in pre-order so far
};
