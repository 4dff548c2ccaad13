#include "platform/LargeBlock.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

void LargeBlockRelease::operator()(void* block) const {
    munmap(block, kLargeBlockBytes);
}

LargeBlock TakeLargeBlock() {
    // Mapped twice the size, then cut to the aligned block within: a huge page needs its
    // alignment.
    const size_t mapped = 2 * kLargeBlockBytes;
    void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(at);
    const uintptr_t aligned = (start + kLargeBlockBytes - 1) & ~(uintptr_t{kLargeBlockBytes} - 1);
    if (aligned > start) munmap(at, aligned - start);
    const uintptr_t end = start + mapped;
    if (end > aligned + kLargeBlockBytes)
        munmap(reinterpret_cast<void*>(aligned + kLargeBlockBytes),
               end - aligned - kLargeBlockBytes);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, kLargeBlockBytes, MADV_HUGEPAGE); // only advice: small pages work as well
    return LargeBlock(block);
}
