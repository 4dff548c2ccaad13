// The files of a walk that a map page may hold, each with its folder's place in the result's
// pre-order: each thread keeps the largest it met, a little more than the page can hold, and
// once the walk is over the folders it knew by its own stream are named by their place among
// all.
#pragma once

#include "survey/WalkOutput.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

struct MapFile {
    int32_t folder = 0;  // its folder's index in the result's pre-order (0: the surveyed folder)
    std::string name;    // as the system gave it
    double occupied = 0; // as its folder's totals count it: 0 at a name counted at another
    double logical = 0;
    double stored = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool severalNames = false; // more than one hard link
};

class MapFilesOutput : public WalkOutput {
  public:
    // Keeps the `most` largest files of each thread, and some more until they are dropped in a
    // batch: no more can be held on a page of `most` entries.
    explicit MapFilesOutput(size_t most) : most_(most) {}

    // After the walk: the largest files, up to the budget, by folder in pre-order, each
    // folder's in name order. A file of several names counted once (a walk with links counted
    // once) has its sizes at its first name alone, as the folders' totals have them. Empty when
    // the walk was not joined.
    std::vector<MapFile> Files() const;

    void Prepare(size_t threads) override;
    bool WantsEntries() const override { return true; }
    void OpenFolder(size_t thread, const WalkFolder& folder) override;
    void Entry(size_t thread, const WalkEntry& entry) override;
    void CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                     const std::vector<LinkedFile>& linked) override;
    void Complete(size_t, WalkMark, int32_t, const FolderInfo&) override {}
    void Join(size_t thread, WalkMark from, WalkMark to) override;
    void Joined() override { joined_ = true; }

  private:
    struct Kept {
        uint64_t opened = 0; // its folder's place in the thread's stream
        MapFile file;
        bool linked = false; // counted at one of its names only
    };
    // One thread's files, and the sizes of the largest `most_` of them, the smallest on top.
    struct Store {
        std::vector<uint64_t> open; // the folders open on the thread, the innermost last
        std::vector<Kept> files;
        std::priority_queue<double, std::vector<double>, std::greater<double>> largest;
    };
    struct Piece {
        size_t thread;
        uint64_t from;
        uint64_t to;
    };

    void Drop(Store& store) const;
    void Raise(double least);

    size_t most_;
    // The largest of the threads' `most_`-th largest sizes: below it a file can never be held.
    std::atomic<double> floor_{0};
    std::vector<Store> threads_;
    std::vector<Piece> pieces_; // in pre-order
    bool joined_ = false;
};
