/*
 * Stores folder records in fixed blocks and their names in separate character chunks, both of
 * which stay put as the tree grows. Opening a folder writes its name first, then a record pointing
 * at it, and returns the index that later takes the totals. Sizes pass through the text form of a
 * folder line, so they match what a reader of that line would get.
 */
#include "result/FolderTree.h"

#include "result/ResultFile.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

// A size as its folder line reads back: capped, and above 10^15 rounded as the line spells it.
double LineFigure(double size) {
    // Whole sizes below 10^15, such as 1536, return unchanged; 0.5 takes the slower trip through
    // text.
    const double capped = std::min(size, kMostLineSize);
    if (capped < 1e15 && capped == std::trunc(capped)) return capped;
    Text spelled;
    AppendFloatText(spelled, capped);
    return TextToFloatDef(spelled, capped);
}

} // namespace

TextView FolderTree::Name(const TreeFolder& folder) const {
    return TextView(nameChunks_[folder.nameAt >> 32].get() + (folder.nameAt & 0xFFFFFFFF),
                    folder.nameLength);
}

TreeFolder& FolderTree::Push() {
    // A block is added just when the count reaches its edge: at 16384 folders the low bits are 0
    // and the block index 1 equals the one block held.
    if ((count_ & kBlockMask) == 0 && (count_ >> kBlockBits) == blocks_.size())
        blocks_.push_back(std::make_unique<TreeFolder[]>(kBlockMask + 1));
    return Slot(count_++);
}

// A name longer than a chunk gets a chunk of its own size.
uint64_t FolderTree::StoreName(TextView name) {
    // A name is never split over two chunks, since Name returns one contiguous view; the old
    // chunk's remaining room stays unused.
    if (nameChunks_.empty() || nameUsed_ + name.size() > nameRoom_) {
        nameRoom_ = std::max(kNameChunk, name.size());
        nameChunks_.push_back(std::make_unique_for_overwrite<char16_t[]>(nameRoom_));
        nameUsed_ = 0;
    }
    // Chunk index in the high 32 bits, offset in the low: chunk 2, offset 5 gives 0x200000005.
    const uint64_t at = static_cast<uint64_t>(nameChunks_.size() - 1) << 32 | nameUsed_;
    name.copy(nameChunks_.back().get() + nameUsed_, name.size());
    nameUsed_ += name.size();
    return at;
}

size_t FolderTree::Open(TextView name, int32_t depth, uint32_t attributes) {
    // The line's spelling: carried control characters as the line carries them.
    spelled_.clear();
    AppendNameForLine(spelled_, name);
    const uint64_t at = StoreName(spelled_);
    TreeFolder& folder = Push();
    folder = TreeFolder{};
    folder.depth = depth;
    folder.attributes = attributes;
    folder.nameAt = at;
    folder.nameLength = static_cast<uint32_t>(spelled_.size());
    return count_ - 1;
}

void FolderTree::SetTotals(size_t index, const FolderInfo& totals) {
    TreeFolder& folder = Slot(index);
    folder.totalSize = LineFigure(totals.totalSize);
    folder.totalStoredSize = LineFigure(totals.totalStoredSize);
    folder.totalOccupiedSize = LineFigure(totals.totalOccupiedSize);
    folder.subfolderSize = LineFigure(totals.subfolderSize);
    folder.subfolderStoredSize = LineFigure(totals.subfolderStoredSize);
    folder.subfolderOccupiedSize = LineFigure(totals.subfolderOccupiedSize);
    folder.fileCount = totals.fileCount;
    folder.totalFileCount = totals.totalFileCount;
    folder.folderCount = totals.folderCount;
    folder.totalFolderCount = totals.totalFolderCount;
    folder.attributes = totals.attributes;
}

void FolderTree::AppendRange(const FolderTree& other, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        const TreeFolder& source = other.At(i);
        // The source's nameAt points into the other tree's chunks, so the name is stored again
        // here.
        const uint64_t at = StoreName(other.Name(source));
        TreeFolder& folder = Push();
        folder = source;
        folder.nameAt = at;
    }
}

void FolderTree::Clear() {
    blocks_.clear();
    nameChunks_.clear();
    count_ = nameUsed_ = nameRoom_ = 0;
}
