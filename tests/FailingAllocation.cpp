/*
 * Replaces the program's plain new and delete with versions on malloc and free that throw once a
 * request reaches a set size. The limit is one atomic shared by all threads; under the sanitizers
 * nothing is replaced, so setting it has no effect.
 */
#include "tests/FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOLUMETRA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOLUMETRA_SANITIZED 1
#endif
#endif

namespace {

// Zero means no limit. It is set at compile time, so allocations made before main already read a
// valid value.
std::atomic<size_t> failFrom{0};

} // namespace

void FailAllocationsFrom(size_t bytes) {
    failFrom.store(bytes);
}

#ifdef VOLUMETRA_SANITIZED

bool AllocationsCanFail() {
    return false;
}

#else

bool AllocationsCanFail() {
    return true;
}

// Every form of new and delete of the program, so each pair meets the same allocator.
void* operator new(size_t bytes) {
    const size_t from = failFrom.load(std::memory_order_relaxed);
    if (from != 0 && bytes >= from) throw std::bad_alloc();
    // malloc may return null for 0 bytes, which would look like a failure here, so at least one
    // byte is requested.
    if (void* p = std::malloc(bytes != 0 ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t bytes) {
    return operator new(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t bytes, const std::nothrow_t& tag) noexcept {
    return operator new(bytes, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

#endif
