// Counts every heap allocation of the program, through malloc itself (Bullet and C code
// allocate with malloc, not operator new). Include in exactly one source of a benchmark
// program; glibc lets the program's own malloc stand in front of its allocator.
#pragma once

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(std::size_t n);
extern "C" void* __libc_calloc(std::size_t n, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t n);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t n);

namespace haul::bench {
inline std::atomic<long> g_mallocs{0};
inline long Mallocs() {
    return g_mallocs.load(std::memory_order_relaxed);
}
}  // namespace haul::bench

extern "C" {
void* malloc(std::size_t n) {
    haul::bench::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    haul::bench::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    haul::bench::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    haul::bench::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    haul::bench::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    haul::bench::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
}
