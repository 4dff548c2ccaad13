// One survey's result held compactly for comparing: the header, the surveyed folder's totals,
// and per folder a fixed-size record with its parent, plus one store of all names. Folders can
// be found by parent and name; the table for that is built when first needed, so a result
// taken from a walk and only drawn never hashes a name.
#pragma once

#include "platform/Text.h"
#include "survey/FolderInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

// Which of a folder's three sizes is kept and compared.
enum class SizeKind { Logical, Stored, Occupied };

struct ResultFolder {
    double total = 0; // the chosen size of everything below the folder
    double own = 0;   // the part of it in the folder's own files
    int32_t totalFiles = 0;
    int32_t files = 0;
    int32_t totalFolders = 0;
    int32_t parent = -1; // index of the parent folder; -1 for the surveyed folder
    uint32_t nameAt = 0; // where the name starts in the name store
    uint16_t nameLength = 0;
    int32_t depth = 0;
};

class SurveyResult {
  public:
    // The longest name a record can hold; a line with a longer one is not taken.
    static constexpr size_t kMaxName = 0xFFFF;

    Text date;       // yyyy.mm.dd
    Text startTime;  // hh:nn:ss
    Text endTime;    // hh:nn:ss
    FolderInfo root; // the surveyed folder's line as read, its name the full path

    int32_t Count() const { return count_; }
    const ResultFolder& At(int32_t index) const {
        return blocks_[static_cast<size_t>(index) >> kBlockBits][index & kBlockMask];
    }
    TextView Name(const ResultFolder& folder) const;
    // The folder named `name` below `parent`, or -1.
    int32_t Find(int32_t parent, TextView name) const;
    // Adds a folder unless its parent already holds one of that name; its index, or -1 for a
    // folder seen before (the first one counts).
    int32_t Add(ResultFolder folder, TextView name);
    // Adds a folder known to be new below its parent (as a walk lists each name once), without
    // looking it up; its index.
    int32_t Append(ResultFolder folder, TextView name);

  private:
    static constexpr int kBlockBits = 16;
    static constexpr int32_t kBlockMask = (1 << kBlockBits) - 1;
    static constexpr size_t kNameChunk = size_t{1} << 20;

    uint32_t StoreName(TextView name);
    void GrowRecords();
    void GrowNames(size_t needed);
    void GrowTable() const;
    size_t Slot(int32_t parent, TextView name, uint32_t hash) const;
    void IndexAppended() const;

    // Records and names live in fixed blocks, so growing never copies what is already held;
    // only the first block and chunk start small and double up to that size, so a small result
    // stays small.
    std::vector<std::unique_ptr<ResultFolder[]>> blocks_;
    std::vector<std::unique_ptr<char16_t[]>> nameChunks_;
    size_t recordRoom_ = 0; // records the blocks hold
    size_t nameRoom_ = 0;   // units the last chunk holds
    size_t nameUsed_ = 0;   // in the last chunk
    int32_t count_ = 0;
    // Open addressing by (parent, name): each entry the name's hash (high half) and the folder's
    // index + 1 (low half); 0 marks a free slot. Folders from `indexed_` on were appended and
    // are not in it yet.
    mutable std::vector<uint64_t> table_;
    mutable int32_t indexed_ = 0;
};
