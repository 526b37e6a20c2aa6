/*
 * On glibc builds without AddressSanitizer, stands in for malloc, calloc, realloc and free,
 * forwarding to glibc's own __libc_ functions while tracking live and peak heap bytes;
 * peak_heap_of resets the peak, runs the work and reports the rise; elsewhere it returns 0.
 */
#include "heap_count.h"

#include <algorithm>
#include <cstdlib>

namespace {
std::int64_t live_bytes = 0, peak_bytes = 0;
}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);
}

namespace {
void count_block(void* p) {
  if (p == nullptr) return;
  // The usable size is counted rather than the requested one, so allocator slack is included and
  // free subtracts exactly what was added.
  live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
  peak_bytes = std::max(peak_bytes, live_bytes);
}
}  // namespace

extern "C" void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  count_block(p);
  return p;
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  count_block(p);
  return p;
}
extern "C" void* realloc(void* old, std::size_t size) {
  // Read before the call, since a successful realloc may free the old block.
  const std::int64_t old_size = old ? static_cast<std::int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, size);
  // A null result with a nonzero size is a failed realloc that leaves the old block in place, so
  // the counts stay as they were.
  if (p != nullptr || size == 0) {
    live_bytes -= old_size;
    count_block(p);
  }
  return p;
}
extern "C" void free(void* p) {
  if (p != nullptr) live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  __libc_free(p);
}

const bool brjny::bench::kCountsHeap = true;
#else
const bool brjny::bench::kCountsHeap = false;
#endif

std::int64_t brjny::bench::peak_heap_of(const std::function<void()>& work) {
  const std::int64_t before = live_bytes;
  peak_bytes = live_bytes;
  work();
  return peak_bytes - before;
}
