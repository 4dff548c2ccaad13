/*
 * Stores folder records and their names in growing blocks, and finds folders by parent and name
 * through a hash table. Append stores without touching the table; Find and Add first bring it up
 * to date through IndexAppended. The table holds hashes and indexes, so a match is confirmed
 * against the record and its name.
 */
#include "result/SurveyResult.h"

#include <algorithm>

namespace {

constexpr size_t kFirstRecords = 256;
constexpr size_t kFirstNameUnits = 4096;

// The parent goes into the starting value, so equal names below different parents start from
// different states. The shifts at the end fold high bits down, because Slot picks its place from
// the low ones.
uint32_t HashOf(int32_t parent, TextView name) {
    uint64_t h = 0xcbf29ce484222325ull ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(parent)) * 0x9E3779B97F4A7C15ull);
    for (char16_t u : name) h = (h ^ u) * 0x100000001b3ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

} // namespace

// nameAt counts as if each chunk had full size: 1048586 is chunk 1, offset 10. The view lasts
// until a name is stored that makes the first chunk grow, which replaces that chunk.
TextView SurveyResult::Name(const ResultFolder& folder) const {
    const char16_t* chunk = nameChunks_[folder.nameAt / kNameChunk].get();
    return TextView(chunk + folder.nameAt % kNameChunk, folder.nameLength);
}

// Gives the slot of the folder or the free one where it would go; the caller tells them apart by a
// zero entry. The table's size must be a power of two for the mask, and a free slot must exist or
// the loop would not end.
size_t SurveyResult::Slot(int32_t parent, TextView name, uint32_t hash) const {
    const size_t mask = table_.size() - 1;
    size_t slot = hash & mask;
    while (true) {
        const uint64_t entry = table_[slot];
        if (entry == 0) return slot;
        // The hash beside the index spares reading the folder's record for most other names.
        if (static_cast<uint32_t>(entry >> 32) == hash) {
            const ResultFolder& folder = At(static_cast<int32_t>(entry & 0xFFFFFFFF) - 1);
            if (folder.parent == parent && Name(folder) == name) return slot;
        }
        slot = (slot + 1) & mask;
    }
}

int32_t SurveyResult::Find(int32_t parent, TextView name) const {
    IndexAppended();
    // Slot cannot work on an empty table, which is what a result without folders has.
    if (table_.empty()) return -1;
    const uint64_t entry = table_[Slot(parent, name, HashOf(parent, name))];
    // A free slot holds 0, so the subtraction yields the -1 for not found.
    return static_cast<int32_t>(entry & 0xFFFFFFFF) - 1;
}

void SurveyResult::GrowTable() const {
    std::vector<uint64_t> old;
    old.swap(table_);
    // Many appended folders may need several doublings: for 3000 a first table grows past 4096, as
    // 30000 is not below 28672, to 8192.
    size_t size = old.empty() ? 1024 : old.size() * 2;
    while (static_cast<size_t>(count_) * 10 >= size * 7) size *= 2;
    table_.assign(size, 0);
    const size_t mask = table_.size() - 1;
    // Every entry is known to be new: its place follows from its hash alone.
    for (const uint64_t entry : old) {
        if (entry == 0) continue;
        // The hash is in the entry's high half, so no record or name is read again.
        size_t slot = (entry >> 32) & mask;
        while (table_[slot] != 0) slot = (slot + 1) & mask;
        table_[slot] = entry;
    }
}

// Room for one more record: the first block doubles up to full size, then full blocks follow.
void SurveyResult::GrowRecords() {
    const size_t full = size_t{1} << kBlockBits;
    if (recordRoom_ >= full) {
        blocks_.push_back(std::make_unique_for_overwrite<ResultFolder[]>(full));
        recordRoom_ += full;
        return;
    }
    // Doubling from 256 lands exactly on 65536, the block size by which At splits an index.
    const size_t room = recordRoom_ == 0 ? kFirstRecords : recordRoom_ * 2;
    auto block = std::make_unique_for_overwrite<ResultFolder[]>(room);
    if (count_ > 0) std::copy_n(blocks_[0].get(), count_, block.get());
    if (blocks_.empty())
        blocks_.push_back(std::move(block));
    else
        blocks_[0] = std::move(block);
    recordRoom_ = room;
}

// Room for `needed` more units of names: the first chunk doubles up to full size while it can
// take them, else a new full chunk follows.
void SurveyResult::GrowNames(size_t needed) {
    if (nameChunks_.size() == 1 && nameRoom_ < kNameChunk && nameUsed_ + needed <= kNameChunk) {
        size_t room = nameRoom_ * 2;
        while (room < nameUsed_ + needed) room *= 2;
        room = std::min(room, kNameChunk);
        auto chunk = std::make_unique_for_overwrite<char16_t[]>(room);
        std::copy_n(nameChunks_[0].get(), nameUsed_, chunk.get());
        nameChunks_[0] = std::move(chunk);
        nameRoom_ = room;
        return;
    }
    // A name is kept whole in one chunk: if 6 units are left and 10 are needed, those 6 stay
    // unused. A very long first name gets a chunk of its own length.
    const size_t room = nameChunks_.empty() ? std::max(kFirstNameUnits, needed) : kNameChunk;
    nameChunks_.push_back(std::make_unique_for_overwrite<char16_t[]>(room));
    nameRoom_ = room;
    nameUsed_ = 0;
}

uint32_t SurveyResult::StoreName(TextView name) {
    if (nameChunks_.empty() || nameUsed_ + name.size() > nameRoom_) GrowNames(name.size());
    const size_t at = (nameChunks_.size() - 1) * kNameChunk + nameUsed_;
    name.copy(nameChunks_.back().get() + nameUsed_, name.size());
    nameUsed_ += name.size();
    return static_cast<uint32_t>(at);
}

// Puts the appended folders into the table, as Find and Add need them there.
void SurveyResult::IndexAppended() const {
    if (indexed_ == count_) return;
    // Makes room for the whole backlog at once, before any slot is chosen.
    if (static_cast<size_t>(count_) * 10 >= table_.size() * 7) GrowTable();
    for (; indexed_ < count_; ++indexed_) {
        const ResultFolder& folder = At(indexed_);
        const TextView name = Name(folder);
        const uint32_t hash = HashOf(folder.parent, name);
        table_[Slot(folder.parent, name, hash)] =
            static_cast<uint64_t>(hash) << 32 | static_cast<uint32_t>(indexed_ + 1);
    }
}

// The caller vouches that the name is new below its parent and no longer than kMaxName, as the
// length is kept in 16 bits.
int32_t SurveyResult::Append(ResultFolder folder, TextView name) {
    folder.nameAt = StoreName(name);
    folder.nameLength = static_cast<uint16_t>(name.size());
    if (static_cast<size_t>(count_) == recordRoom_) GrowRecords();
    blocks_.back()[count_ & kBlockMask] = folder;
    return count_++;
}

int32_t SurveyResult::Add(ResultFolder folder, TextView name) {
    IndexAppended();
    // Kept below 70% full, so probes stay short.
    if (static_cast<size_t>(count_) * 10 >= table_.size() * 7) GrowTable();
    const uint32_t hash = HashOf(folder.parent, name);
    // This slot is used again below, so the table must not grow in between. A folder seen before
    // returns before its name is stored.
    const size_t slot = Slot(folder.parent, name, hash);
    if (table_[slot] != 0) return -1;
    folder.nameAt = StoreName(name);
    folder.nameLength = static_cast<uint16_t>(name.size());
    if (static_cast<size_t>(count_) == recordRoom_) GrowRecords();
    blocks_.back()[count_ & kBlockMask] = folder;
    table_[slot] = static_cast<uint64_t>(hash) << 32 | static_cast<uint32_t>(count_ + 1);
    // The new folder is already in the table, so the next lookup has no backlog to index.
    indexed_ = count_ + 1;
    return count_++;
}
