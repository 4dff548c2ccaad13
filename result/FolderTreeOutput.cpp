/*
 * Gives each walking thread its own tree, so folders are recorded without locks. Joining notes
 * index ranges in the order they arrive, and copying waits until one merged tree is asked for.
 */
#include "result/FolderTreeOutput.h"

void FolderTreeOutput::Prepare(size_t threads) {
    threads_.clear();
    threads_.resize(threads);
    pieces_.clear();
    joined_ = false;
    linked_.store(false, std::memory_order_relaxed);
}

// A folder's place in its thread's store is the count of folders the thread opened before.
void FolderTreeOutput::OpenFolder(size_t thread, const WalkFolder& folder) {
    threads_[thread].Open(*folder.text, folder.depth, folder.attributes);
}

void FolderTreeOutput::CloseFolder(size_t thread, const WalkFolder& folder,
                                   const FolderInfo* totals,
                                   const std::vector<LinkedFile>& linked) {
    if (!linked.empty()) linked_.store(true, std::memory_order_relaxed);
    // Without totals the folder keeps the zeros from Open until Complete fills the same index.
    if (totals) threads_[thread].SetTotals(folder.at.opened, *totals);
}

void FolderTreeOutput::Complete(size_t thread, WalkMark opened, int32_t depth,
                                const FolderInfo& totals) {
    static_cast<void>(depth);
    threads_[thread].SetTotals(opened.opened, totals);
}

void FolderTreeOutput::Join(size_t thread, WalkMark from, WalkMark to) {
    // The end is exclusive: marks 3 and 5 cover folders 3 and 4.
    pieces_.push_back({thread, from.opened, to.opened});
}

void FolderTreeOutput::Joined() {
    joined_ = true;
}

FolderTree FolderTreeOutput::Folders() const {
    FolderTree joined;
    // Pieces must already be in pre-order; nothing sorts them here.
    for (const Piece& piece : pieces_)
        joined.AppendRange(threads_[piece.thread], piece.from, piece.to);
    return joined;
}
