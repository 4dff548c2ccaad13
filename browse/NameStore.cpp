/*
 * Appends length-prefixed names to fixed-size blocks and hands out 32-bit positions, block number
 * times block size plus offset, which Get splits again.
 */
#include "browse/NameStore.h"

#include <cstring>
#include <new>

namespace {
// A name's length goes before it in two bytes.
constexpr size_t kLongest = 0xFFFF;
constexpr size_t kMostBlocks = (size_t{1} << 32) / kLargeBlockBytes;
} // namespace

uint32_t NameStore::Add(std::string_view name) {
    if (name.size() > kLongest) name = name.substr(0, kLongest);
    const size_t need = name.size() + 2;
    // A name never spans two blocks; what is left of the old one stays unused. used_ starts at
    // kBlock, so the first name takes a block too.
    if (used_ + need > kBlock) {
        if (blocks_.size() == kMostBlocks) throw std::bad_alloc();
        blocks_.push_back(TakeLargeBlock());
        used_ = 0;
    }
    char* at = Block(blocks_.size() - 1) + used_;
    at[0] = static_cast<char>(name.size() & 0xFF);
    at[1] = static_cast<char>(name.size() >> 8);
    if (!name.empty()) std::memcpy(at + 2, name.data(), name.size());
    const size_t where = (blocks_.size() - 1) * kBlock + used_;
    used_ += need;
    return static_cast<uint32_t>(where);
}

std::string_view NameStore::Get(uint32_t at) const {
    const char* p = Block(at / kBlock) + at % kBlock;
    // Low byte first: 300 is stored as 44 and 1, read as 44 + 256.
    const size_t length = static_cast<unsigned char>(p[0]) |
                          static_cast<size_t>(static_cast<unsigned char>(p[1])) << 8;
    return {p + 2, length};
}
