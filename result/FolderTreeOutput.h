// The walk's output that keeps every folder of the survey in memory, structured (a FolderTree):
// one store per thread while the walk runs, joined in pre-order at the end, for the views that
// draw the tree (the map page) to read without parsing the result's lines.
#pragma once

#include "result/FolderTree.h"
#include "survey/WalkOutput.h"

#include <atomic>
#include <vector>

class FolderTreeOutput : public WalkOutput {
  public:
    // True once the walk joined its folders and each one has its result line's figures; false
    // after a walk that ended early or counted files of several names once, whose sizes the
    // result's lines get only as they are settled: read the lines then.
    bool Exact() const { return joined_ && !linked_.load(std::memory_order_relaxed); }
    // Calls `visit` with every folder in pre-order, after the walk, from the threads' own
    // stores: nothing is copied.
    template <class Visit> void ForEach(const Visit& visit) const {
        for (const Piece& piece : pieces_) {
            const FolderTree& store = threads_[piece.thread];
            for (size_t i = piece.from; i < piece.to; ++i) visit(store, store.At(i));
        }
    }
    // Every folder in pre-order in one store of its own, after the walk.
    FolderTree Folders() const;

    void Prepare(size_t threads) override;
    void OpenFolder(size_t thread, const WalkFolder& folder) override;
    void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                     const std::vector<LinkedFile>& linked) override;
    void Complete(size_t thread, WalkMark opened, int32_t depth, const FolderInfo& totals) override;
    void Join(size_t thread, WalkMark from, WalkMark to) override;
    void Joined() override;

  private:
    struct Piece {
        size_t thread;
        size_t from;
        size_t to;
    };
    std::vector<FolderTree> threads_; // each thread's folders in the order it opened them
    std::vector<Piece> pieces_;       // in pre-order
    bool joined_ = false;
    // Any folder left files of several names out of its totals; set on any thread.
    std::atomic<bool> linked_{false};
};
