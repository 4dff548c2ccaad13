// The attribute bits a listing reports for an entry, as the result formats carry them.
#pragma once

#include <cstdint>

namespace AttributeBit {
constexpr int32_t ReadOnly = 0x1;
constexpr int32_t Hidden = 0x2;
constexpr int32_t System = 0x4;
constexpr int32_t Directory = 0x10;
constexpr int32_t Archive = 0x20;
constexpr int32_t Sparse = 0x200;
constexpr int32_t ReparsePoint = 0x400;
constexpr int32_t Compressed = 0x800;
} // namespace AttributeBit
