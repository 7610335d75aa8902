#pragma once
// Counts heap allocations made anywhere in the process, for benchmarks that must allocate
// nothing per frame. Include in exactly one translation unit of a benchmark binary: it replaces
// the global operator new.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace irtouch::bench {

inline std::atomic<uint64_t> g_allocations{0};

inline uint64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace irtouch::bench

// These operators are the whole allocator of the binary: every pointer that reaches the deletes
// below came from malloc through the new above. GCC cannot see that once it inlines them, and
// warns of a mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    irtouch::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
