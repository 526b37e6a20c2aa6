/*
 * Checks frame pacing and the main loop. The pure helpers pacing_sleep, elapsed_between and
 * to_seconds are checked against exact nanosecond values around a frame budget of 16,666,667 ns.
 * run_main_loop is then run on a real Platform while the SDL spy records every wrapped call. One
 * test stops the loop with queued events, and another lets the spy push a quit after a set number
 * of presents. The recorded call lists show how events are drained, how frames are drawn and in
 * what order the platform is released.
 */
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/input.h"
#include "sdl_spy.h"

namespace brjny {
namespace {

using namespace std::chrono_literals;
using spy::sdl_spy;
using Calls = std::vector<std::string>;

// The order in which the platform releases SDL once the loop has ended.
const Calls kRelease = {
    "SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_QuitSubSystem(VIDEO)", "SDL_QuitSubSystem(EVENTS)", "SDL_Quit",
};

// The sleep is the budget minus the time spent, and never less than zero. For example, 10,000,000
// ns spent leaves 16,666,667 − 10,000,000 = 6,666,667 ns to sleep, and anything from 16,666,667 ns
// upward gives 0.
TEST(Pacing, SleepsOutTheRestOfTheBudget) {
  struct Case {
    std::chrono::nanoseconds spent, sleep;
  };
  const Case cases[] = {
      {0ns, 16'666'667ns},
      {10'000'000ns, 6'666'667ns},
      {16'666'666ns, 1ns},
      {16'666'667ns, 0ns},
      {16'666'668ns, 0ns},
      {1s, 0ns},
      {1s + 1ns, 0ns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spent.count());
    EXPECT_EQ(pacing_sleep(c.spent), c.sleep);
  }
}

TEST(Pacing, StepsBetweenClockReadings) {
  // A fixed time point is used so the results do not depend on reading the clock.
  const std::chrono::steady_clock::time_point t0{std::chrono::seconds(1000)};
  EXPECT_EQ(elapsed_between(t0, t0 + 10ms), 10ms);
  EXPECT_EQ(elapsed_between(t0, t0), 0ns);
  EXPECT_EQ(elapsed_between(t0 + 1ns, t0), 0ns);  // a reading that is not later gives no time
  EXPECT_EQ(to_seconds(0ns), 0.0);
  EXPECT_EQ(to_seconds(5s), 5.0);
  EXPECT_EQ(to_seconds(1500ms), 1.5);
  // The conversion must keep single nanoseconds in whole seconds, so 2 s + 1 ns is 2.000000001.
  EXPECT_EQ(to_seconds(2s + 1ns), 2.0 + 1.0 / 1e9);
  EXPECT_EQ(to_seconds(16'666'667ns), 16'666'667.0 / 1e9);
}

// A sequence already on the title screen, with skip_splash set and no transition pending.
SplashSequence title_screen() {
  return SplashSequence{.current = SplashScreen::title(), .transition = std::nullopt, .surfaces = {},
                        .settings = {.skip_splash = true}};
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl_spy().reset();
    std::expected<Platform, RuntimeError> started = init_platform("Brindlecove Journeys", 800, 600);
    ASSERT_TRUE(started) << started.error().message();
    platform_.emplace(std::move(*started));
    while (poll_input_event(platform_->event_pump)) {
    }
    // The log starts empty, so the call lists below hold only what the loop itself does.
    sdl_spy().calls.clear();
  }
  void TearDown() override {
    platform_.reset();
    // Resets quit_after_presents and the counters so they do not carry into the next test.
    sdl_spy().reset();
  }

  void push(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    // A keydown is given a known key so it translates to a real key event rather than an unhandled
    // one.
    if (type == SDL_KEYDOWN) event.key.keysym.sym = SDLK_SPACE;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  std::optional<Platform> platform_;
};

// A quit in the middle of the queue still lets the loop drain the queue before it stops: four
// polls find an event and a fifth finds none. That makes 5 SDL_PollEvent calls, then the release,
// with no RenderClear or RenderPresent.
TEST_F(MainLoopTest, QuitTakesEveryPendingEventAndDrawsNothing) {
  push(SDL_KEYDOWN);
  push(SDL_QUIT);
  push(SDL_KEYDOWN);
  push(SDL_MOUSEMOTION);
  SplashSequence sequence = title_screen();
  const std::expected<void, RuntimeError> result = run_main_loop(std::move(*platform_), sequence);
  EXPECT_TRUE(result);
  // Four events and the empty answer, then the release; no frame was drawn.
  Calls expected(5, "SDL_PollEvent");
  expected.insert(expected.end(), kRelease.begin(), kRelease.end());
  EXPECT_EQ(sdl_spy().calls, expected);
}

TEST_F(MainLoopTest, FramesAreDrawnAndPacedUntilTheWindowCloses) {
  // On the fifth present the spy pushes SDL_QUIT, which the next poll picks up.
  sdl_spy().quit_after_presents = 5;
  SplashSequence sequence = title_screen();
  const auto start = std::chrono::steady_clock::now();
  const std::expected<void, RuntimeError> result = run_main_loop(std::move(*platform_), sequence);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result);
  EXPECT_EQ(sdl_spy().presents, 5);
  // Each of the five frames is followed by at least the rest of its budget.
  EXPECT_GE(spent, 5 * kFrameBudget);
  const Calls calls = sdl_spy().calls;
  ASSERT_GE(calls.size(), kRelease.size());
  EXPECT_EQ(Calls(calls.end() - static_cast<std::ptrdiff_t>(kRelease.size()), calls.end()), kRelease);
  // Every frame starts by taking input, then draws and presents.
  const Calls frames = sdl_spy().only({"SDL_PollEvent", "SDL_RenderClear", "SDL_RenderPresent"});
  ASSERT_FALSE(frames.empty());
  // A frame starts with polling, and the loop's last act before release is the poll that finds the
  // quit.
  EXPECT_EQ(frames.front(), "SDL_PollEvent");
  EXPECT_EQ(frames.back(), "SDL_PollEvent");
}

}  // namespace
}  // namespace brjny
