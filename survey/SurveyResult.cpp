/*
 * Holds a result's folders in blocks and their names in chunks of characters, and finds a folder
 * by parent and name through a hash table of indexes. Add finds the slot, stores the name and the
 * folder, then enters the index. Growing replaces only the table; stored folders and names stay
 * where they are.
 */
#include "survey/SurveyResult.h"

namespace {

uint64_t HashOf(int32_t parent, TextView name) {
    uint64_t h = 0xcbf29ce484222325ull ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(parent)) * 0x9E3779B97F4A7C15ull);
    for (char16_t u : name) h = (h ^ u) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

} // namespace

TextView SurveyResult::Name(const ResultFolder& folder) const {
    const char16_t* chunk = nameChunks_[folder.nameAt / kNameChunk].get();
    return TextView(chunk + folder.nameAt % kNameChunk, folder.nameLength);
}

size_t SurveyResult::Slot(int32_t parent, TextView name) const {
    const size_t mask = table_.size() - 1;
    size_t slot = HashOf(parent, name) & mask;
    // Ends because Add keeps free slots in the table. The mask needs a power of two as size, which
    // 1024 and doubling give.
    while (true) {
        const int32_t index = table_[slot];
        if (index < 0) return slot;
        const ResultFolder& folder = At(index);
        if (folder.parent == parent && Name(folder) == name) return slot;
        slot = (slot + 1) & mask;
    }
}

int32_t SurveyResult::Find(int32_t parent, TextView name) const {
    if (table_.empty()) return -1;
    return table_[Slot(parent, name)];
}

void SurveyResult::GrowTable() {
    std::vector<int32_t> old;
    old.swap(table_);
    table_.assign(old.empty() ? 1024 : old.size() * 2, -1);
    // A slot depends on the table's size, so each index is placed anew.
    for (int32_t index : old)
        if (index >= 0) {
            const ResultFolder& folder = At(index);
            table_[Slot(folder.parent, Name(folder))] = index;
        }
}

uint32_t SurveyResult::StoreName(TextView name) {
    // A name is never split over two chunks, so that Name can return it as one view.
    if (nameUsed_ + name.size() > kNameChunk) {
        nameChunks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kNameChunk));
        nameUsed_ = 0;
    }
    const size_t at = (nameChunks_.size() - 1) * kNameChunk + nameUsed_;
    name.copy(nameChunks_.back().get() + nameUsed_, name.size());
    nameUsed_ += name.size();
    return static_cast<uint32_t>(at);
}

int32_t SurveyResult::Add(ResultFolder folder, TextView name) {
    // Kept below 70% full, so probes stay short.
    if (static_cast<size_t>(count_) * 10 >= table_.size() * 7) GrowTable();
    const size_t slot = Slot(folder.parent, name);
    if (table_[slot] >= 0) return -1;
    folder.nameAt = StoreName(name);
    folder.nameLength = static_cast<uint16_t>(name.size());
    if ((count_ & kBlockMask) == 0)
        blocks_.push_back(std::make_unique_for_overwrite<ResultFolder[]>(size_t{1} << kBlockBits));
    blocks_.back()[count_ & kBlockMask] = folder;
    table_[slot] = count_;
    return count_++;
}
