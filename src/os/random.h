#pragma once
// Secrets of the process, from the operating system.
#include <cstdint>
#include <span>

namespace brjny::os {

// Fills `out` from the system's random source: getrandom on Linux, BCryptGenRandom on Windows, both
// seeded by the kernel and never the same from one run to the next. False when the source cannot
// be had (a kernel without it, a sandbox that forbids it); `out` then holds nothing to be used.
bool system_random(std::span<std::uint8_t> out);

// Differs between processes that run at the same time.
std::uint64_t process_id();

}  // namespace brjny::os
