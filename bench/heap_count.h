#pragma once
// Peak heap use of a piece of work, counted by standing in for malloc and friends (decoders and
// operator new allocate through them). Builds with the sanitizers keep their own allocator and
// count nothing.
#include <cstdint>
#include <functional>

namespace brjny::bench {

extern const bool kCountsHeap;

// The most heap in use at once while `work` ran, beyond what was in use when it began.
std::int64_t peak_heap_of(const std::function<void()>& work);

}  // namespace brjny::bench
