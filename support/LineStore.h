// Text lines held compactly: the code units of all lines packed into a few large blocks, and
// per line only where it lies and how long it is. Adding never moves what is stored, so a
// view of a line stays valid until the line is replaced or the store cleared.
#pragma once

#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

class LineStore {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TextView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TextView;

        const_iterator() = default;
        const_iterator(const LineStore* store, size_t index) : store_(store), index_(index) {}
        TextView operator*() const { return (*store_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++index_;
            return old;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

      private:
        const LineStore* store_ = nullptr;
        size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = TextView;

    LineStore() = default;
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;
    LineStore(LineStore&&) noexcept = default;
    LineStore& operator=(LineStore&&) noexcept = default;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The line at `index` (< size()).
    TextView operator[](size_t index) const {
        const Slot& slot = SlotAt(index);
        if (slot.length == 0) return TextView();
        return TextView(blocks_[slot.block].units.get() + slot.offset, slot.length);
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }
    // Removes every line and gives their memory back.
    void clear();

    // Each may throw std::bad_alloc; the store is then as it was.
    size_t Add(TextView line);
    void Insert(size_t index, TextView line); // index <= size()
    // A line no longer than the one it replaces takes its place; a longer one is stored anew,
    // leaving the old units unused.
    void Replace(size_t index, TextView line); // index < size()

    // Builds one line from pieces, for readers that meet a line before they know its end;
    // Add, Insert and Replace wait until it is closed.
    void AppendToOpenLine(TextView piece);
    bool HasOpenLine() const { return openLength_ != 0; }
    void CloseLine();
    // The code units still to come, when known: a long open line then moves once into a block
    // that holds it and the rest, instead of growing step by step.
    void ExpectUnits(size_t units) { expected_ = units; }

    // Moves lines from other stores without copying their units, for stores filled side by
    // side: TakeBlocks once per source gives its units to this store and returns a base for
    // AddTaken, which appends the source's line `index` in the order wanted. The source is
    // left with its index alone, good only for AddTaken until it is cleared.
    size_t TakeBlocks(LineStore& source);
    void AddTaken(const LineStore& source, size_t index, size_t base);
    // Every line of `source`, in order, the same way; its index is given back as it is
    // consumed, so the two indexes are never held whole at once. `source` is left empty.
    void Append(LineStore&& source);

    // Code units taken in the blocks, the unused tails of replaced lines included.
    size_t UnitsHeld() const;

    friend bool operator==(const LineStore& a, const LineStore& b);
    friend bool operator==(const LineStore& a, const std::vector<Text>& b);

  private:
    struct Slot {
        uint32_t block = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    struct Block {
        std::unique_ptr<char16_t[]> units;
        size_t capacity = 0;
        size_t used = 0;
    };
    static constexpr size_t kSlotsPerChunk = size_t{1} << 14;
    static constexpr size_t kNoBlock = SIZE_MAX;

    const Slot& SlotAt(size_t index) const {
        return slots_[index / kSlotsPerChunk][index % kSlotsPerChunk];
    }
    Slot& SlotAt(size_t index) { return slots_[index / kSlotsPerChunk][index % kSlotsPerChunk]; }
    void PushSlot(const Slot& slot);
    Slot Place(TextView line);
    size_t NewBlock(size_t capacity);
    size_t NextBlockCapacity(size_t needed) const;

    std::vector<Block> blocks_;
    std::vector<std::unique_ptr<Slot[]>> slots_;
    size_t count_ = 0;
    size_t current_ = kNoBlock; // the block small lines go to
    size_t openLength_ = 0;     // the open line: the last openLength_ units of the current block
    size_t expected_ = 0;
    size_t held_ = 0; // units taken in all blocks
};
