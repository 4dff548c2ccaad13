// Makes large allocations fail on request, as they would on a machine out of memory, so the
// tests can see what a survey does then. Not available under the sanitizers, which own the
// allocator there.
#pragma once

#include <cstddef>

// False where allocations cannot be made to fail.
bool AllocationsCanFail();
// From now on every allocation of at least `bytes` throws std::bad_alloc; 0 ends it.
void FailAllocationsFrom(size_t bytes);
