/*
 * Checks SplashSequence against hand-written timelines by creating it with splash_new and
 * advancing it with splash_update. Each timeline lists its phases in accumulated seconds, with the
 * expected screen and fade phase for each. The tests feed frames that land exactly on the
 * boundaries, small uneven frames, single large updates, and steps that are not positive. After
 * each update they compare the current screen, the transition's phase and the time elapsed in that
 * phase. Which slots hold a picture decides whether a step fades out.
 */
#include "splash/sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/memory_provider.h"
#include "support/pictures.h"

namespace brjny {
namespace {

// Marks the open end of the Title row, and also serves as an infinite time step.
constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Present = std::array<bool, 4>;  // which slots hold a picture
constexpr Present kAll{true, true, true, true};
constexpr Present kNone{false, false, false, false};

// Serves a 1 x 1 picture under the asset name of every present slot.
test::MemoryProvider provider_with(Present present) {
  test::MemoryProvider provider;
  // The same opaque dot goes under every present name, so only a slot's presence matters, never
  // its content.
  const Surface dot = test::make_picture(1, 1, [](std::uint32_t, std::uint32_t) { return test::Rgba{9, 9, 9, 255}; });
  for (std::size_t slot = 0; slot < 4; ++slot)
    if (present[slot]) provider.add(std::string(kSplashAssetNames[slot]), test::encode_png(dot));
  return provider;
}

SplashSequence start(Present present, Settings settings = {}) { return splash_new(provider_with(present), settings); }

SplashScreen step(std::uint64_t k) { return SplashScreen::make_step(k); }

// One row of a timeline, in accumulated seconds; no phase means Title with no transition.
struct Row {
  double start, end;
  SplashScreen current;
  std::optional<FadePhase> phase;
};

// Names the phase by indexing an array in FadePhase's declared order: Hold, FadeOut, FadeIn.
std::string describe(const Row& row) {
  std::string text = "row starting at " + std::to_string(row.start) + ": ";
  if (!row.phase) return text + "Title";
  const char* phases[] = {"Hold", "FadeOut", "FadeIn"};
  return text + "Step " + std::to_string(row.current.step) + " " + phases[static_cast<int>(*row.phase)];
}

constexpr FadePhase kHold = FadePhase::Hold, kOut = FadePhase::FadeOut, kIn = FadePhase::FadeIn;
const SplashScreen kTitle = SplashScreen::title();

// Steps 0 to 2 each take 0.5 s Hold, 1.25 s FadeOut and 1.25 s FadeIn, which is 3.0 s each and
// reaches 9.0 s. Step 3 then holds 1.75 s to 10.75 s, and step 4 holds 2.5 s to 13.25 s.
const std::vector<Row> kAllPresentRows = {
    {0, 0.5, step(0), kHold},      {0.5, 1.75, step(0), kOut},   {1.75, 3.0, step(0), kIn},
    {3.0, 3.5, step(1), kHold},    {3.5, 4.75, step(1), kOut},   {4.75, 6.0, step(1), kIn},
    {6.0, 6.5, step(2), kHold},    {6.5, 7.75, step(2), kOut},   {7.75, 9.0, step(2), kIn},
    {9.0, 10.75, step(3), kHold},  {10.75, 13.25, step(4), kHold}, {13.25, kForever, kTitle, std::nullopt},
};

// An empty slot drops that step's FadeOut. Step 0 ends at 0.5 + 1.25 = 1.75 s and step 1 at 1.75 +
// 3.0 = 4.75 s. Step 2 ends at 6.5 s, step 3 at 8.25 s and step 4 at 10.75 s.
const std::vector<Row> kSlots0And2EmptyRows = {
    {0, 0.5, step(0), kHold},     {0.5, 1.75, step(0), kIn},     {1.75, 2.25, step(1), kHold},
    {2.25, 3.5, step(1), kOut},   {3.5, 4.75, step(1), kIn},     {4.75, 5.25, step(2), kHold},
    {5.25, 6.5, step(2), kIn},    {6.5, 8.25, step(3), kHold},   {8.25, 10.75, step(4), kHold},
    {10.75, kForever, kTitle, std::nullopt},
};

// Every fade-out dropped: Title 3 x 1.25 s earlier, at 9.5 s.
const std::vector<Row> kAllEmptyRows = {
    {0, 0.5, step(0), kHold},    {0.5, 1.75, step(0), kIn},   {1.75, 2.25, step(1), kHold},
    {2.25, 3.5, step(1), kIn},   {3.5, 4.0, step(2), kHold},  {4.0, 5.25, step(2), kIn},
    {5.25, 7.0, step(3), kHold}, {7.0, 9.5, step(4), kHold},  {9.5, kForever, kTitle, std::nullopt},
};

struct Timeline {
  const char* what;
  Present present;
  // Refers to one of the row vectors above, so two timelines can share a vector.
  const std::vector<Row>& rows;
};

const Timeline kTimelines[] = {
    {"all four pictures", kAll, kAllPresentRows},
    {"slots 0 and 2 empty", {false, true, false, true}, kSlots0And2EmptyRows},
    {"all slots empty", kNone, kAllEmptyRows},
    {"slot 3 empty changes no time", {true, true, true, false}, kAllPresentRows},
};

// A Title row requires that there be no transition at all. Any other row requires that the
// transition start from the expected step.
void expect_state(const SplashSequence& s, const Row& row, double elapsed, double tolerance) {
  SCOPED_TRACE(describe(row));
  if (!row.phase) {
    EXPECT_EQ(s.current, kTitle);
    EXPECT_FALSE(s.transition.has_value());
    return;
  }
  EXPECT_EQ(s.current, row.current);
  ASSERT_TRUE(s.transition.has_value());
  EXPECT_EQ(s.transition->from, row.current);
  EXPECT_EQ(s.transition->phase, *row.phase);
  EXPECT_NEAR(s.transition->elapsed, elapsed, tolerance);
}

// The transition the step rule starts from Step k.
void expect_step_rule(const SplashSequence& s, Present present) {
  ASSERT_TRUE(s.transition.has_value());
  const SplashTransition& t = *s.transition;
  const std::uint64_t k = s.current.step;
  SCOPED_TRACE("transition from Step " + std::to_string(k));
  EXPECT_EQ(t.from, step(k));
  // Steps 0 to 2 fade, and their picture counts as visible only if its slot was filled. Steps 3
  // and 4 only hold, so an empty slot 3 leaves the timing unchanged.
  if (k <= 2) {
    EXPECT_EQ(t.to, step(k + 1));
    EXPECT_EQ(t.hold, 0.5);
    EXPECT_EQ(t.fade, 1.25);
    EXPECT_EQ(t.from_visible, present[k]);
  } else {
    EXPECT_EQ(t.to, k == 3 ? step(4) : kTitle);
    EXPECT_EQ(t.hold, k == 3 ? 1.75 : 2.5);
    EXPECT_EQ(t.fade, 0.0);
    EXPECT_FALSE(t.from_visible);
  }
}

TEST(SplashTimeline, OneFramePerPhaseLandsExactlyOnEachBoundary) {
  for (const Timeline& timeline : kTimelines) {
    SCOPED_TRACE(timeline.what);
    SplashSequence s = start(timeline.present);
    for (const Row& row : timeline.rows) {
      // A frame ending exactly on a boundary enters the next phase with nothing left over.
      expect_state(s, row, 0.0, 0.0);
      // Only a Hold row starts a new transition, so the rule is checked once per step.
      if (row.phase == kHold) expect_step_rule(s, timeline.present);
      // Each update is exactly one row long, so the next row must start with zero elapsed.
      if (row.end != kForever) splash_update(s, row.end - row.start);
    }
    // Title absorbs any further time without starting a transition.
    splash_update(s, 100.0);
    expect_state(s, timeline.rows.back(), 0.0, 0.0);
  }
}

TEST(SplashTimeline, ManySmallUnevenFramesCrossTheSameBoundaries) {
  // These frames are shorter than any phase and uneven, so most boundaries fall inside a frame and
  // the leftover time must carry on.
  const double frames[] = {0.016, 0.0171, 0.0093, 0.0334, 0.0007, 0.02, 0.0161};
  for (const Timeline& timeline : kTimelines) {
    SCOPED_TRACE(timeline.what);
    SplashSequence s = start(timeline.present);
    double now = 0.0;
    std::size_t rows_seen = 0, row = 0;
    // 15 s is past the latest Title start, which is 13.25 s.
    for (std::size_t i = 0; now < 15.0; ++i) {
      const double dt = frames[i % std::size(frames)];
      splash_update(s, dt);
      now += dt;
      while (now >= timeline.rows[row].end) ++row;
      const Row& r = timeline.rows[row];
      // Rounding of the two sums may differ by a hair right at a boundary; judge only clear frames.
      if (now - r.start < 1e-9 || r.end - now < 1e-9) continue;
      // Records the highest row judged, so the check after the loop proves every row was seen in
      // some clear frame.
      if (row + 1 > rows_seen) rows_seen = row + 1;
      expect_state(s, r, now - r.start, 1e-9);
      // Stops at the first failure instead of repeating it for every later frame.
      if (testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(rows_seen, timeline.rows.size());
  }
}

TEST(SplashTimeline, SingleUpdatesCarryTheirTimeAcrossPhases) {
  const struct {
    const char* what;
    Present present;
    std::vector<double> updates;
    Row expected;  // only current and phase are read
    double elapsed;
  } cases[] = {
      {"0.5 s ends Hold exactly", kAll, {0.5}, {0, 0, step(0), kOut}, 0.0},
      {"0.5 s with slot 0 empty skips the fade-out", {false, true, true, true}, {0.5}, {0, 0, step(0), kIn}, 0.0},
      {"0.25 s then 0.375 s carries 0.125 s on", {true, false, false, false}, {0.25, 0.375}, {0, 0, step(0), kOut}, 0.125},
      {"3.0 s ends the first transition and starts the next", kAll, {3.0}, {0, 0, step(1), kHold}, 0.0},
      {"13.0 s", kAll, {13.0}, {0, 0, step(4), kHold}, 2.25},
      {"13.25 s reaches Title", kAll, {13.25}, {0, 0, kTitle, std::nullopt}, 0.0},
      {"one huge update", kAll, {1e300}, {0, 0, kTitle, std::nullopt}, 0.0},
      {"an infinite update", kAll, {kForever}, {0, 0, kTitle, std::nullopt}, 0.0},
      {"all empty, 9.25 s", kNone, {9.25}, {0, 0, step(4), kHold}, 2.25},
      {"all empty, 9.5 s reaches Title", kNone, {9.5}, {0, 0, kTitle, std::nullopt}, 0.0},
      {"all empty, Title at 9.5 s by small frames", kNone, {4.75, 4.5, 0.25}, {0, 0, kTitle, std::nullopt}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SplashSequence s = start(c.present);
    for (const double dt : c.updates) splash_update(s, dt);
    expect_state(s, c.expected, c.elapsed, 1e-12);
  }
}

void expect_same(const SplashSequence& a, const SplashSequence& b) {
  EXPECT_EQ(a.current, b.current);
  ASSERT_EQ(a.transition.has_value(), b.transition.has_value());
  if (!a.transition) return;
  EXPECT_EQ(a.transition->to, b.transition->to);
  EXPECT_EQ(a.transition->from, b.transition->from);
  // Compared exactly, because a step that is not positive must leave elapsed untouched, not merely
  // close to its old value.
  EXPECT_EQ(a.transition->elapsed, b.transition->elapsed);
  EXPECT_EQ(a.transition->phase, b.transition->phase);
}

TEST(SplashTimeline, TimeStepsThatAreNotPositiveChangeNothing) {
  SplashSequence s = start(kAll);
  s.transition->elapsed = 0.5;  // Hold's time is used up; only a positive step may end it
  const SplashSequence before = s;
  // Covers zero of either sign, negative and infinitely negative steps, and NaN. Each must fail to
  // advance, even though Hold has no time left.
  for (const double dt : {0.0, -0.0, -0.25, -kForever, kNaN}) {
    SCOPED_TRACE(dt);
    splash_update(s, dt);
    expect_same(s, before);
  }
  // The smallest positive step is enough to move from the spent Hold into FadeOut.
  splash_update(s, 1e-9);
  EXPECT_EQ(s.transition->phase, FadePhase::FadeOut);
}

TEST(SplashTimeline, StartsOnStepZeroHoldingThePicture) {
  // The start state does not depend on which pictures exist.
  for (const Present present : {kAll, kNone}) {
    const SplashSequence s = start(present);
    EXPECT_EQ(s.current, step(0));
    ASSERT_TRUE(s.transition.has_value());
    EXPECT_EQ(s.transition->phase, FadePhase::Hold);
    EXPECT_EQ(s.transition->elapsed, 0.0);
    expect_step_rule(s, present);
    EXPECT_FALSE(s.settings.skip_splash);
  }
}

TEST(SplashTimeline, SkipSplashStartsAndStaysOnTitleWithThePicturesLoaded) {
  const test::MemoryProvider provider = provider_with(kAll);
  SplashSequence s = splash_new(provider, Settings{.skip_splash = true});
  EXPECT_EQ(s.current, kTitle);
  EXPECT_FALSE(s.transition.has_value());
  EXPECT_TRUE(s.settings.skip_splash);
  for (const auto& slot : s.surfaces) EXPECT_TRUE(slot.has_value());
  // The pictures are still requested, in slot order, even though the splash is skipped.
  EXPECT_EQ(provider.requested(), std::vector<std::string>(kSplashAssetNames.begin(), kSplashAssetNames.end()));
  // Ordinary, huge and infinite steps all leave Title without creating a transition.
  for (const double dt : {0.016, 5.0, 1e300, kForever}) {
    splash_update(s, dt);
    EXPECT_EQ(s.current, kTitle);
    EXPECT_FALSE(s.transition.has_value());
  }
}

}  // namespace
}  // namespace brjny
