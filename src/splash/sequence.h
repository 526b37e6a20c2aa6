/*
 * Holds the opening's state: splash_new starts at step 0 with its transition, or directly on the
 * title when skip_splash is set; splash_update then moves the transition through Hold, FadeOut and
 * FadeIn, and makes the next one whenever a step is reached.
 */
#pragma once
// The opening's timeline: screens, holds and fades, advanced by measured time.
#include <array>
#include <cstdint>
#include <optional>

#include "resources/game_resources.h"
#include "splash/surface.h"

namespace brjny {

struct Settings {
  bool skip_splash = false;
};

struct SplashScreen {
  enum class Kind : std::uint8_t { Step, Title };
  Kind kind;
  std::uint64_t step;  // meaningful for Kind::Step only

  static constexpr SplashScreen make_step(std::uint64_t k) { return {Kind::Step, k}; }
  static constexpr SplashScreen title() { return {Kind::Title, 0}; }
  friend constexpr bool operator==(const SplashScreen&, const SplashScreen&) = default;
};

enum class FadePhase : std::uint8_t { Hold = 0, FadeOut = 1, FadeIn = 2 };

struct SplashTransition {
  SplashScreen to, from;
  // elapsed counts seconds within the current phase and is reset to 0 at each phase change.
  double elapsed, hold, fade;
  // When false, Hold leads straight to FadeIn.
  bool from_visible;
  FadePhase phase;
};

struct SplashSequence {
  SplashScreen current;
  // Empty once the title is reached.
  std::optional<SplashTransition> transition;
  std::array<std::optional<Surface>, 4> surfaces;
  Settings settings;
};

SplashSequence splash_new(const ResourceProvider& provider, Settings settings);
void splash_update(SplashSequence& sequence, double dt);

}  // namespace brjny
