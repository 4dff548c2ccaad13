// The names of a browsed tree, as bytes, in blocks that never move: a name is read on one
// thread while more are added on another, and a million names are never copied to grow.
#pragma once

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
    size_t Bytes() const { return blocks_.size() * kBlock; }

  private:
    static constexpr size_t kBlock = size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = kBlock; // in the last block
};
