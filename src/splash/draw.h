#pragma once
// Drawing one frame of the opening through a drawing target that knows nothing of the timeline.
#include <cstdint>
#include <expected>

#include "resources/errors.h"
#include "splash/sequence.h"
#include "splash/surface.h"

namespace brjny {

struct Color {
  std::uint8_t r, g, b, a;
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void clear(Color color) = 0;
  virtual void blit(const Surface& surface, std::int32_t x, std::int32_t y) = 0;
  virtual void blit_alpha(const Surface& surface, std::int32_t x, std::int32_t y, float opacity) = 0;
  virtual std::expected<void, RuntimeError> present() = 0;
};

std::expected<void, RuntimeError> splash_draw(const SplashSequence& sequence, Canvas& canvas);
void draw_screen(const SplashSequence& sequence, Canvas& canvas, SplashScreen screen, float opacity);

}  // namespace brjny
