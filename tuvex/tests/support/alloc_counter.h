#pragma once
// Counts heap allocations while `alloc_counter::counting` is set. Include it
// in exactly one file of a test or benchmark binary: it stands in front of
// libc's malloc, calloc and realloc (operator new ends there too). Under
// AddressSanitizer, which owns malloc, operator new is counted instead.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace alloc_counter {
inline std::atomic<bool> counting{false};
inline std::atomic<long> calls{0};
inline std::atomic<size_t> bytes{0};

inline void reset() {
  calls = 0;
  bytes = 0;
}
inline void note(size_t n) {
  if (counting.load(std::memory_order_relaxed)) {
    calls.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(n, std::memory_order_relaxed);
  }
}
}  // namespace alloc_counter

#if defined(__SANITIZE_ADDRESS__)
#define ALLOC_COUNTER_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOC_COUNTER_MALLOC 0
#endif
#endif

#ifdef ALLOC_COUNTER_MALLOC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  alloc_counter::note(n);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#else
#define ALLOC_COUNTER_MALLOC 1
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  alloc_counter::note(n);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  alloc_counter::note(n * size);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  alloc_counter::note(n);
  return __libc_realloc(p, n);
}
}
#endif
