#pragma once
// One fuzz target: the code under test run on one input. Each target builds twice, with the AFL++
// driver (afl_main.cpp) and with the replay driver (replay_main.cpp). A broken invariant aborts,
// so the fuzzer and the sanitizers see it as a crash.
#include <cstddef>
#include <cstdint>
#include <span>

namespace brjny::fuzz {

// Longer inputs are passed over unread; the fuzzer is also told never to make them.
extern const std::size_t kMaxInput;

void run_one(std::span<const std::uint8_t> input);

}  // namespace brjny::fuzz
