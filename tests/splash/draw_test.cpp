/*
 * Tests for splash drawing, run against a RecordingCanvas that keeps every call so whole frames
 * can be compared. A frame is checked as Clear in opaque black, at most one blit of the chosen
 * slot's surface, then Present. The slot depends on the current screen and on any running
 * transition's phase and ratio. Placement, opacity thresholds, fade arithmetic, absent surfaces
 * and Present's error are each pinned down by the tests below.
 */
#include "splash/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/recording_canvas.h"

namespace brjny {
namespace {

using test::CanvasCall;
using test::RecordingCanvas;
using Op = CanvasCall::Op;

constexpr Color kOpaqueBlack{0, 0, 0, 255};
// Every frame from splash_draw opens with this call, whether or not anything is drawn after it.
const CanvasCall kClear{Op::Clear, kOpaqueBlack};
const CanvasCall kPresent{Op::Present};

// Expected calls hold the surface's address, so the same Surface object must be drawn, not a copy.
CanvasCall blit(const Surface& s, std::int32_t x, std::int32_t y) { return {Op::Blit, {}, &s, x, y}; }
CanvasCall blit_alpha(const Surface& s, std::int32_t x, std::int32_t y, float opacity) {
  return {Op::BlitAlpha, {}, &s, x, y, opacity};
}

// Drawing reads only a surface's size; the pixels are there to keep the Surface whole.
Surface sized(std::uint32_t width, std::uint32_t height) {
  return {std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
}

// Shorthand for the Step screen of index k.
SplashScreen step(std::uint64_t k) { return SplashScreen::make_step(k); }

// Slots sized so that each one's placement tells it apart: 0 and 1 centred, 2 and 3 at the origin.
SplashSequence with_all_slots() {
  // Starts on the Title screen with no transition; the tests set current and transition
  // themselves.
  SplashSequence s{SplashScreen::title(), std::nullopt, {}, {}};
  // In the 800 by 600 frame these tests imply, 640 by 480 centres at (80, 60) and 1 by 1 at (399,
  // 299), so a wrong slot or placement shows in the coordinates.
  s.surfaces = {sized(640, 480), sized(1, 1), sized(640, 480), sized(1024, 768)};
  return s;
}

// The aggregate takes `to` before `from`; the fourth field is fixed at 0.5 and the sixth at true.
SplashTransition running(SplashScreen from, SplashScreen to, FadePhase phase, double elapsed, double fade) {
  return {to, from, elapsed, 0.5, fade, true, phase};
}

// Drawing is expected to succeed here; tests of Present's error call splash_draw directly.
std::vector<CanvasCall> draw(const SplashSequence& s) {
  RecordingCanvas canvas;
  EXPECT_TRUE(splash_draw(s, canvas).has_value());
  return canvas.calls;
}

// Steps 0 and 1 are centred, step 2 sits at the origin, and steps 3, 4 and Title all use slot 3.
TEST(SplashDraw, EachScreenShowsItsSlotInPlace) {
  SplashSequence s = with_all_slots();
  const auto& slot = s.surfaces;
  const struct {
    SplashScreen screen;
    CanvasCall drawn;
  } cases[] = {
      {step(0), blit(*slot[0], 80, 60)},  {step(1), blit(*slot[1], 399, 299)},
      {step(2), blit(*slot[2], 0, 0)},  // the developer's picture is not centred
      {step(3), blit(*slot[3], 0, 0)},    {step(4), blit(*slot[3], 0, 0)},
      {SplashScreen::title(), blit(*slot[3], 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen.kind == SplashScreen::Kind::Title ? std::string("Title") : "Step " + std::to_string(c.screen.step));
    if (c.screen.kind == SplashScreen::Kind::Step) {
      s.current = c.screen;
      // A Hold transition at elapsed 0.25 of 1.25 draws the from-screen fully opaque, the same as
      // having no transition.
      s.transition = running(c.screen, step(c.screen.step + 1), FadePhase::Hold, 0.25, 1.25);
    } else {
      s.current = c.screen;
      s.transition.reset();
    }
    const std::vector<CanvasCall> expected = {kClear, c.drawn, kPresent};
    EXPECT_EQ(draw(s), expected);
    EXPECT_EQ(draw(s), expected);  // drawing keeps no state
  }
}

// Centring halves the spare width and truncates: (800 - 1) / 2 = 399, and 799 gives 0 rather than
// 0.5. A picture at least as large as the frame starts at 0, never at a negative offset.
TEST(SplashDraw, CentringTruncatesAndStopsAtTheEdge) {
  const struct {
    std::uint32_t width, height;
    std::int32_t x, y;
  } cases[] = {
      {640, 480, 80, 60},  {1, 1, 399, 299},  {800, 600, 0, 0},   {798, 598, 1, 1},
      {799, 599, 0, 0},    {801, 601, 0, 0},  {1024, 768, 0, 0},  {0, 0, 400, 300},
      // Beyond INT32_MAX a 32-bit difference would overflow; such a picture still starts at the edge.
      {0x80000000u, 1, 0, 299},  {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},
  };
  // Only slots 0 and 1 are centred, so both are checked against the same table.
  for (const std::uint64_t k : {0u, 1u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on Step " + std::to_string(k));
      SplashSequence s{step(k), running(step(k), step(k + 1), FadePhase::Hold, 0.0, 1.25), {}, {}};
      // Only width and height are read; the huge sizes get no pixels.
      s.surfaces[k] = c.width <= 4096 ? sized(c.width, c.height) : Surface{{}, c.width, c.height};
      EXPECT_EQ(draw(s), (std::vector<CanvasCall>{kClear, blit(*s.surfaces[k], c.x, c.y), kPresent}));
    }
  }
}

TEST(DrawScreen, OpacityThresholdDecidesBetweenBlitAndBlend) {
  // From 0.999f up the surface is copied without blending; below it the opacity is passed to
  // BlitAlpha unchanged.
  const float threshold = 0.999f;
  const float below = std::nextafter(threshold, 0.0f);
  // These pin the exact float values, so the boundary cases test the neighbouring floats and
  // nothing else.
  ASSERT_EQ(threshold, 0.999000012874603271484375f);
  ASSERT_EQ(below, 0.99899995326995849609375f);
  const SplashSequence s = with_all_slots();
  const Surface& title = *s.surfaces[3];
  const struct {
    float opacity;
    std::optional<CanvasCall> drawn;
  } cases[] = {
      {1.0f, blit(title, 0, 0)},
      {threshold, blit(title, 0, 0)},
      {below, blit_alpha(title, 0, 0, below)},
      {0.5f, blit_alpha(title, 0, 0, 0.5f)},
      {std::numeric_limits<float>::denorm_min(), blit_alpha(title, 0, 0, std::numeric_limits<float>::denorm_min())},
      {0.0f, std::nullopt},
      {-0.0f, std::nullopt},
      {-1.0f, std::nullopt},
      {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    RecordingCanvas canvas;
    draw_screen(s, canvas, SplashScreen::title(), c.opacity);
    EXPECT_EQ(canvas.calls, c.drawn ? std::vector<CanvasCall>{*c.drawn} : std::vector<CanvasCall>{});
  }
}

// FadeOut draws the from-screen at 1 minus elapsed / fade, and FadeIn draws the to-screen at the
// ratio itself. The ratio is clamped to 0 through 1 and then goes through the same threshold.
TEST(SplashDraw, FadesFollowTheRatio) {
  // The ratio is rounded to float first and subtracted in float, not in double.
  const float fade_out_00406 = 0.9959399700164794921875f;
  // 1 - float(0.00406) differs from float(1 - 0.00406), so this expected value tells the two
  // computations apart.
  ASSERT_NE(fade_out_00406, static_cast<float>(1.0 - 0.00406));

  SplashSequence s = with_all_slots();
  const Surface& from = *s.surfaces[0];  // Step 0, at (80, 60)
  const Surface& to = *s.surfaces[1];    // Step 1, at (399, 299)
  const struct {
    const char* what;
    FadePhase phase;
    double elapsed, fade;
    std::optional<CanvasCall> drawn;
  } cases[] = {
      {"Hold shows the from-screen, never the to-screen", FadePhase::Hold, 0.4, 1.25, blit(from, 80, 60)},
      {"FadeOut at its start", FadePhase::FadeOut, 0.0, 1.25, blit(from, 80, 60)},
      {"FadeOut at ratio 0.001 is exactly the threshold", FadePhase::FadeOut, 0.001, 1.0, blit(from, 80, 60)},
      {"FadeOut at ratio 0.00406", FadePhase::FadeOut, 0.00406, 1.0, blit_alpha(from, 80, 60, fade_out_00406)},
      {"FadeOut halfway", FadePhase::FadeOut, 0.625, 1.25, blit_alpha(from, 80, 60, 0.5f)},
      {"FadeOut at its end is black", FadePhase::FadeOut, 1.25, 1.25, std::nullopt},
      {"FadeOut past its end is clamped", FadePhase::FadeOut, 2.0, 1.25, std::nullopt},
      {"FadeIn at its start is black", FadePhase::FadeIn, 0.0, 1.25, std::nullopt},
      {"FadeIn a quarter in", FadePhase::FadeIn, 0.3125, 1.25, blit_alpha(to, 399, 299, 0.25f)},
      {"FadeIn at ratio 0.9995 passes the threshold", FadePhase::FadeIn, 0.9995, 1.0, blit(to, 399, 299)},
      {"FadeIn at its end", FadePhase::FadeIn, 1.25, 1.25, blit(to, 399, 299)},
      {"FadeIn before its start is clamped", FadePhase::FadeIn, -1.0, 1.25, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.current = step(0);
    s.transition = running(step(0), step(1), c.phase, c.elapsed, c.fade);
    // When the opacity leaves nothing to draw, the frame is just Clear followed by Present.
    const std::vector<CanvasCall> expected =
        c.drawn ? std::vector<CanvasCall>{kClear, *c.drawn, kPresent} : std::vector<CanvasCall>{kClear, kPresent};
    EXPECT_EQ(draw(s), expected);
  }
}

TEST(SplashDraw, AbsentPicturesGiveABlackFrame) {
  // With every slot empty, the Title screen, each step and each phase give a black frame and no
  // error.
  SplashSequence s{SplashScreen::title(), std::nullopt, {}, {}};
  EXPECT_EQ(draw(s), (std::vector<CanvasCall>{kClear, kPresent}));
  for (const FadePhase phase : {FadePhase::Hold, FadePhase::FadeOut, FadePhase::FadeIn}) {
    for (std::uint64_t k = 0; k <= 4; ++k) {
      s.current = step(k);
      s.transition = running(step(k), step(k + 1), phase, 0.5, 1.25);
      EXPECT_EQ(draw(s), (std::vector<CanvasCall>{kClear, kPresent}));
    }
  }
}

TEST(SplashDraw, ReturnsPresentsErrorUnchangedAfterDrawing) {
  const SplashSequence s = with_all_slots();  // Title
  RecordingCanvas canvas;
  // Present fails here; the error must come back with its kind and its expected and got fields
  // kept.
  canvas.present_error = RuntimeError::invalid_surface(16, 12);
  const auto result = splash_draw(s, canvas);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), RuntimeError::Kind::InvalidSurface);
  EXPECT_EQ(result.error().expected(), 16u);
  EXPECT_EQ(result.error().got(), 12u);
  EXPECT_EQ(result.error().message(), "invalid surface: expected 16 bytes, got 12");
  // Clear, the blit and Present are all recorded before the error is returned.
  EXPECT_EQ(canvas.calls, (std::vector<CanvasCall>{kClear, blit(*s.surfaces[3], 0, 0), kPresent}));

  // The canvas is reused, so the earlier calls are cleared before the second run.
  canvas.calls.clear();
  canvas.present_error = RuntimeError::other("renderer lost");
  const auto other = splash_draw(s, canvas);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().kind(), RuntimeError::Kind::Other);
  EXPECT_EQ(other.error().message(), "renderer lost");
}

}  // namespace
}  // namespace brjny
