#pragma once
// Frame after frame: input, the opening advanced by measured time, drawing, and a sleep that keeps
// frames at least one budget apart.
#include <chrono>
#include <expected>

#include "app/platform.h"
#include "resources/errors.h"
#include "splash/sequence.h"

namespace brjny {

inline constexpr std::chrono::nanoseconds kFrameBudget{16'666'667};

// The time from one clock reading to another; zero when the second is not later.
std::chrono::nanoseconds elapsed_between(std::chrono::steady_clock::time_point from,
                                         std::chrono::steady_clock::time_point to);
// A duration in seconds: whole seconds plus the nanosecond part over 1e9.
double to_seconds(std::chrono::nanoseconds duration);
// How long to sleep after a frame whose work took `spent`, measured from the frame's start.
std::chrono::nanoseconds pacing_sleep(std::chrono::nanoseconds spent);

// Runs until the window is closed (success) or drawing fails. The platform is released before it
// returns, either way.
std::expected<void, RuntimeError> run_main_loop(Platform platform, SplashSequence& sequence);

}  // namespace brjny
