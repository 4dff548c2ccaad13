// The names of a browsed tree, as bytes, in blocks that never move: a name is read on one
// thread while more are added on another, and a million names are never copied to grow.
#pragma once

#include "platform/LargeBlock.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class NameStore {
  public:
    // Keeps `name` (at most 64 KiB, cut there) and returns where; throws std::bad_alloc past
    // 4 GiB of names.
    uint32_t Add(std::string_view name);
    std::string_view Get(uint32_t at) const;
    // Bytes held, for the benchmark's figures.
    size_t Bytes() const { return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlock + used_; }

  private:
    static constexpr size_t kBlock = kLargeBlockBytes;
    char* Block(size_t block) const { return static_cast<char*>(blocks_[block].get()); }
    std::vector<LargeBlock> blocks_;
    size_t used_ = kBlock; // in the last block
};
