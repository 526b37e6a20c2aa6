#include "app/main_loop.h"

#include <thread>

#include "app/input.h"
#include "splash/draw.h"

namespace brjny {

std::chrono::nanoseconds elapsed_between(std::chrono::steady_clock::time_point from,
                                         std::chrono::steady_clock::time_point to) {
  if (to <= from) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from);
}

double to_seconds(std::chrono::nanoseconds duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto part = duration - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(part.count()) / 1e9;
}

std::chrono::nanoseconds pacing_sleep(std::chrono::nanoseconds spent) {
  if (spent < std::chrono::nanoseconds::zero()) return kFrameBudget;
  if (spent >= kFrameBudget) return std::chrono::nanoseconds::zero();
  return kFrameBudget - spent;
}

std::expected<void, RuntimeError> run_main_loop(Platform platform, SplashSequence& sequence) {
  // Owned here so that it is released on return, before the caller goes on.
  Platform owned = std::move(platform);
  using Clock = std::chrono::steady_clock;
  // The opening's time starts here: nothing spent in start-up enters a time step.
  Clock::time_point previous_start = Clock::now();
  for (;;) {
    const Clock::time_point start = Clock::now();
    const double dt = to_seconds(elapsed_between(previous_start, start));
    previous_start = start;

    bool quit = false;
    while (const std::optional<InputEvent> event = poll_input_event(owned.event_pump)) {
      if (event->kind == InputEvent::Kind::Quit) quit = true;
    }
    if (quit) return {};

    splash_update(sequence, dt);
    std::expected<void, RuntimeError> drawn = splash_draw(sequence, owned.canvas);
    if (!drawn) return std::unexpected(std::move(drawn.error()));

    // A sleep may end early (on Windows it counts whole milliseconds and often ends up to one short),
    // so the frame sleeps again until its budget is truly spent.
    for (std::chrono::nanoseconds rest = pacing_sleep(elapsed_between(start, Clock::now()));
         rest > std::chrono::nanoseconds::zero(); rest = pacing_sleep(elapsed_between(start, Clock::now()))) {
      std::this_thread::sleep_for(rest);
    }
  }
}

}  // namespace brjny
