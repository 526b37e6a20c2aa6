#include "splash/draw.h"

#include <algorithm>

namespace brjny {
namespace {

// The window's size: pictures are centred against it and never scaled.
constexpr std::int64_t kAreaWidth = 800, kAreaHeight = 600;

// At or above this the picture is drawn plainly; the blend would be indistinguishable.
constexpr float kFullOpacity = 0.999f;

constexpr Color kOpaqueBlack{0, 0, 0, 255};

// Truncating division, then clamped at 0 so a larger picture starts at the edge. Worked in
// 64 bits: the same as 32-bit arithmetic for every extent up to INT32_MAX, and no overflow beyond.
std::int32_t centred(std::int64_t area, std::uint32_t extent) {
  const std::int64_t offset = (area - std::int64_t{extent}) / 2;
  return offset > 0 ? static_cast<std::int32_t>(offset) : 0;
}

// Divided and clamped in double, then rounded once to float.
float fade_ratio(const SplashTransition& t) { return static_cast<float>(std::clamp(t.elapsed / t.fade, 0.0, 1.0)); }

}  // namespace

void draw_screen(const SplashSequence& sequence, Canvas& canvas, SplashScreen screen, float opacity) {
  const std::optional<Surface>* slot = &sequence.surfaces[3];  // Steps 3, 4 and Title: the title background
  bool centre = false;
  if (screen.kind == SplashScreen::Kind::Step) {
    if (screen.step <= 1) {
      slot = &sequence.surfaces[screen.step];
      centre = true;
    } else if (screen.step == 2) {
      slot = &sequence.surfaces[2];
    } else if (screen.step > 4) {
      return;
    }
  }
  if (!*slot) return;
  const Surface& surface = **slot;
  const std::int32_t x = centre ? centred(kAreaWidth, surface.width) : 0;
  const std::int32_t y = centre ? centred(kAreaHeight, surface.height) : 0;
  if (opacity >= kFullOpacity)
    canvas.blit(surface, x, y);
  else if (opacity > 0.0f)
    canvas.blit_alpha(surface, x, y, opacity);
}

std::expected<void, RuntimeError> splash_draw(const SplashSequence& sequence, Canvas& canvas) {
  canvas.clear(kOpaqueBlack);
  if (!sequence.transition) {
    draw_screen(sequence, canvas, sequence.current, 1.0f);
  } else {
    const SplashTransition& t = *sequence.transition;
    switch (t.phase) {
      case FadePhase::Hold: draw_screen(sequence, canvas, t.from, 1.0f); break;
      case FadePhase::FadeOut: draw_screen(sequence, canvas, t.from, 1.0f - fade_ratio(t)); break;  // in float
      case FadePhase::FadeIn: draw_screen(sequence, canvas, t.to, fade_ratio(t)); break;
    }
  }
  return canvas.present();
}

}  // namespace brjny
