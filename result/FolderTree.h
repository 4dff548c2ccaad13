// Every folder of a survey in pre-order, structured: its name as its folder line spells it, its
// depth, its totals and attribute bits. Views that draw the tree (the map page) read it without
// parsing lines. A walk fills one per thread and joins the pieces in pre-order at the end.
#pragma once

#include "platform/Text.h"
#include "survey/FolderInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TreeFolder {
    // As the folder's line carries them: capped at the largest a line holds.
    double totalSize = 0;
    double totalStoredSize = 0;
    double totalOccupiedSize = 0;
    double subfolderSize = 0;
    double subfolderStoredSize = 0;
    double subfolderOccupiedSize = 0;
    int32_t fileCount = 0;
    int32_t totalFileCount = 0;
    int32_t folderCount = 0;
    int32_t totalFolderCount = 0;
    uint32_t attributes = 0;
    int32_t depth = 0; // 0 for the surveyed folder
    uint64_t nameAt = 0;
    uint32_t nameLength = 0;
};

class FolderTree {
  public:
    size_t Count() const { return count_; }
    const TreeFolder& At(size_t index) const {
        return blocks_[index >> kBlockBits][index & kBlockMask];
    }
    TextView Name(const TreeFolder& folder) const;

    // Appends a folder as the walk opens it, `name` as the walk has it; its totals follow
    // with SetTotals. Its index, which is also the mark of this store before it.
    size_t Open(TextView name, int32_t depth, uint32_t attributes);
    // Takes the folder's totals once they are complete.
    void SetTotals(size_t index, const FolderInfo& totals);
    // Appends folders [from, to) of `other`, in order.
    void AppendRange(const FolderTree& other, size_t from, size_t to);
    void Clear();

  private:
    static constexpr int kBlockBits = 14;
    static constexpr size_t kBlockMask = (size_t{1} << kBlockBits) - 1;
    static constexpr size_t kNameChunk = size_t{1} << 18;

    TreeFolder& Slot(size_t index) { return blocks_[index >> kBlockBits][index & kBlockMask]; }
    TreeFolder& Push();
    uint64_t StoreName(TextView name);

    // Fixed blocks and chunks: growing never copies what is held.
    std::vector<std::unique_ptr<TreeFolder[]>> blocks_;
    std::vector<std::unique_ptr<char16_t[]>> nameChunks_;
    size_t count_ = 0;
    size_t nameUsed_ = 0; // units of the last chunk
    size_t nameRoom_ = 0; // units of the last chunk
    Text spelled_;        // Open's, kept for its room
};
