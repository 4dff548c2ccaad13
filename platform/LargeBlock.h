// Memory for a large table that fills front to back: a block of 2 MiB whose pages come as they
// are first touched, in one huge page where the system allows it, so that a table of a million
// entries costs a few dozen page faults instead of tens of thousands.
#pragma once

#include <cstddef>
#include <memory>

constexpr size_t kLargeBlockBytes = size_t{2} << 20;

struct LargeBlockRelease {
    void operator()(void* block) const;
};
using LargeBlock = std::unique_ptr<void, LargeBlockRelease>;

// A block of kLargeBlockBytes, aligned to them, unfilled; throws std::bad_alloc when none is
// left.
LargeBlock TakeLargeBlock();
