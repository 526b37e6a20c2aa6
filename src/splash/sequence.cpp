#include "splash/sequence.h"

#include <utility>

namespace brjny {
namespace {

// The transition that leaves Step k. The sequence never makes a step beyond 4.
SplashTransition transition_from(std::uint64_t k, const std::array<std::optional<Surface>, 4>& surfaces) {
  const SplashScreen from = SplashScreen::make_step(k);
  switch (k) {
    case 0:
    case 1:
    case 2:
      // A step whose picture is missing has nothing to fade out.
      return {SplashScreen::make_step(k + 1), from, 0.0, 0.5, 1.25, surfaces[k].has_value(), FadePhase::Hold};
    case 3:
      return {SplashScreen::make_step(4), from, 0.0, 1.75, 0.0, false, FadePhase::Hold};
    default:
      return {SplashScreen::title(), from, 0.0, 2.5, 0.0, false, FadePhase::Hold};
  }
}

}  // namespace

SplashSequence splash_new(const ResourceProvider& provider, Settings settings) {
  SplashSequence sequence{SplashScreen::title(), std::nullopt, load_splash_surfaces(provider), settings};
  if (!settings.skip_splash) {
    sequence.current = SplashScreen::make_step(0);
    sequence.transition = transition_from(0, sequence.surfaces);
  }
  return sequence;
}

void splash_update(SplashSequence& sequence, double dt) {
  if (!(dt > 0.0)) return;  // also refuses NaN
  while (sequence.transition) {
    SplashTransition& t = *sequence.transition;
    const double length = t.phase == FadePhase::Hold ? t.hold : t.fade;
    double remaining = length - t.elapsed;
    if (!(remaining > 0.0)) remaining = 0.0;
    if (remaining > dt) {
      t.elapsed += dt;
      return;
    }
    // The phase ends; what is left of dt carries on into the next one, so no time is lost.
    dt -= remaining;
    t.elapsed = 0.0;
    bool complete = false;
    switch (t.phase) {
      case FadePhase::Hold:
        if (t.fade > 0.0 && t.from_visible)
          t.phase = FadePhase::FadeOut;
        else if (t.fade > 0.0)
          t.phase = FadePhase::FadeIn;
        else
          complete = true;
        break;
      case FadePhase::FadeOut: t.phase = FadePhase::FadeIn; break;
      case FadePhase::FadeIn: complete = true; break;
    }
    if (complete) {
      sequence.current = t.to;
      sequence.transition.reset();
      if (sequence.current.kind == SplashScreen::Kind::Step)
        sequence.transition = transition_from(sequence.current.step, sequence.surfaces);
    }
    if (!(dt > 0.0)) return;
  }
}

}  // namespace brjny
