/*
 * Stores a line in two steps: Place copies its units into a block, and PushSlot records where they
 * lie. A line built from pieces grows at the end of the current block and gets its slot only in
 * CloseLine, so nothing else may be placed there meanwhile. Merging stores moves whole blocks and
 * renumbers the slots that point into them.
 */
#include "support/LineStore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Blocks start small, so a short list stays small, and grow to this size.
constexpr size_t kFirstBlockUnits = 512;
constexpr size_t kBlockUnits = size_t{1} << 20;
// A line longer than this gets a block of its own rather than ending a half-used one.
constexpr size_t kLongLine = kBlockUnits / 8;
// Slots keep offsets and lengths in 32 bits, so no block may be larger than this.
constexpr size_t kMaxUnits = UINT32_MAX;

// memmove, because Replace may be given a view into the very units it overwrites.
void CopyUnits(char16_t* to, TextView from) {
    if (!from.empty()) std::memmove(to, from.data(), from.size() * sizeof(char16_t));
}

} // namespace

void LineStore::clear() {
    blocks_.clear();
    slots_.clear();
    count_ = 0;
    current_ = kNoBlock;
    openLength_ = 0;
    expected_ = 0;
    held_ = 0;
}

// A new block is as large as all units held so far, within the limits: 0 held gives 512, 100,000
// gives 100,000, and 5 million gives 1,048,576. A larger need overrides the upper limit.
size_t LineStore::NextBlockCapacity(size_t needed) const {
    return std::max(needed, std::clamp(held_, kFirstBlockUnits, kBlockUnits));
}

size_t LineStore::NewBlock(size_t capacity) {
    if (capacity > kMaxUnits) throw std::bad_alloc();
    Block block;
    block.units.reset(new char16_t[capacity]); // left uninitialised: untouched pages cost nothing
    block.capacity = capacity;
    blocks_.push_back(std::move(block));
    return blocks_.size() - 1;
}

void LineStore::PushSlot(const Slot& slot) {
    if (count_ == slots_.size() * kSlotsPerChunk)
        slots_.push_back(std::unique_ptr<Slot[]>(new Slot[kSlotsPerChunk]));
    SlotAt(count_) = slot;
    ++count_;
}

LineStore::Slot LineStore::Place(TextView line) {
    const size_t n = line.size();
    if (n == 0) return Slot();
    if (n > kMaxUnits) throw std::bad_alloc();
    size_t index = current_;
    // A long line that does not fit gets an exact block that does not become current, so later
    // short lines go on filling the old one.
    if (index == kNoBlock || blocks_[index].capacity - blocks_[index].used < n) {
        index = NewBlock(n > kLongLine ? n : NextBlockCapacity(n));
        if (n <= kLongLine) current_ = index;
    }
    Block& block = blocks_[index];
    CopyUnits(block.units.get() + block.used, line);
    Slot slot{static_cast<uint32_t>(index), static_cast<uint32_t>(block.used),
              static_cast<uint32_t>(n)};
    block.used += n;
    held_ += n;
    return slot;
}

size_t LineStore::Add(TextView line) {
    PushSlot(Place(line));
    return count_ - 1;
}

void LineStore::Insert(size_t index, TextView line) {
    // Adding at the end first means a failed allocation leaves the order untouched; after that
    // only slots shift, never units.
    Add(line);
    const Slot placed = SlotAt(count_ - 1);
    for (size_t i = count_ - 1; i > index; --i) SlotAt(i) = SlotAt(i - 1);
    SlotAt(index) = placed;
}

void LineStore::Replace(size_t index, TextView line) {
    Slot& slot = SlotAt(index);
    // The length shrinks with the text, and the room given up is not remembered: a line going from
    // 10 units to 4 and then to 8 is stored anew.
    if (line.size() <= slot.length) {
        if (!line.empty()) CopyUnits(blocks_[slot.block].units.get() + slot.offset, line);
        slot.length = static_cast<uint32_t>(line.size());
        return;
    }
    const Slot placed = Place(line);
    SlotAt(index) = placed;
}

void LineStore::AppendToOpenLine(TextView piece) {
    if (piece.empty()) return;
    if (current_ == kNoBlock ||
        blocks_[current_].capacity - blocks_[current_].used < piece.size()) {
        // The open line moves whole to a new block; a long one gets room for all that is
        // still expected, so it moves once, or else half as much again.
        const size_t needed = openLength_ + piece.size();
        size_t capacity = NextBlockCapacity(needed);
        // With 200,000 units needed and none expected, the new block holds 300,000; with 1,000,000
        // expected it holds 1,200,000.
        if (needed > kLongLine) capacity = needed + std::max(expected_, needed / 2);
        if (needed > kMaxUnits) throw std::bad_alloc();
        const size_t moved = NewBlock(std::min(capacity, kMaxUnits));
        Block& to = blocks_[moved];
        if (openLength_ != 0) {
            Block& from = blocks_[current_];
            // The old block takes back the open line's units, which stay readable for the copy. If
            // it held nothing else its memory is freed, but its entry stays, since slots refer to
            // blocks by number.
            from.used -= openLength_;
            CopyUnits(to.units.get(), TextView(from.units.get() + from.used, openLength_));
            to.used = openLength_;
            if (from.used == 0) {
                from.units.reset();
                from.capacity = 0;
            }
        }
        current_ = moved;
    }
    Block& block = blocks_[current_];
    CopyUnits(block.units.get() + block.used, piece);
    block.used += piece.size();
    openLength_ += piece.size();
    held_ += piece.size();
}

// With no pieces added this stores an empty line.
void LineStore::CloseLine() {
    Slot slot;
    if (openLength_ != 0)
        slot = Slot{static_cast<uint32_t>(current_),
                    static_cast<uint32_t>(blocks_[current_].used - openLength_),
                    static_cast<uint32_t>(openLength_)};
    PushSlot(slot);
    openLength_ = 0;
}

size_t LineStore::TakeBlocks(LineStore& source) {
    const size_t base = blocks_.size();
    if (base + source.blocks_.size() > UINT32_MAX) throw std::bad_alloc();
    // Reserved up front so that the moves below cannot fail halfway, with blocks split between the
    // two stores.
    blocks_.reserve(base + source.blocks_.size());
    for (Block& block : source.blocks_) blocks_.push_back(std::move(block));
    held_ += source.held_;
    source.blocks_.clear();
    source.current_ = kNoBlock;
    source.openLength_ = 0;
    source.held_ = 0;
    return base;
}

void LineStore::AddTaken(const LineStore& source, size_t index, size_t base) {
    Slot slot = source.SlotAt(index);
    // With a base of 3, the source's block 0 is block 3 here. An empty line's number shifts too,
    // but is never looked up.
    slot.block += static_cast<uint32_t>(base);
    PushSlot(slot);
}

void LineStore::Append(LineStore&& source) {
    const size_t base = TakeBlocks(source);
    for (size_t i = 0; i < source.count_; ++i) {
        AddTaken(source, i, base);
        if ((i + 1) % kSlotsPerChunk == 0) source.slots_[i / kSlotsPerChunk].reset();
    }
    source.clear();
}

size_t LineStore::UnitsHeld() const {
    return held_;
}

bool operator==(const LineStore& a, const LineStore& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const LineStore& a, const std::vector<Text>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
