#pragma once
// The drawing target over the window's SDL renderer: each picture becomes a streaming texture
// that lives for that one draw.
#include <cstdint>
#include <expected>

#include "app/sdl_ptr.h"
#include "splash/draw.h"

namespace brjny {

class SdlCanvas final : public Canvas {
 public:
  SdlCanvas(WindowPtr window_owner, RendererPtr renderer_owner)
      : window(std::move(window_owner)), renderer(std::move(renderer_owner)) {}

  void clear(Color color) override;
  void blit(const Surface& surface, std::int32_t x, std::int32_t y) override;
  void blit_alpha(const Surface& surface, std::int32_t x, std::int32_t y, float opacity) override;
  std::expected<void, RuntimeError> present() override;

  // The renderer holds on to its window, so the window is declared first and released last.
  WindowPtr window;
  RendererPtr renderer;
};

// The 8-bit alpha modulation for an opacity: clamped to 0..1, times 255 and rounded in 32-bit
// float, halves away from zero; not a number gives 0.
std::uint8_t alpha_factor(float opacity);

// Where a surface lands: positions kept within +-2^30, sides at least 1 and at most 2^30 - 1.
SDL_Rect destination_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

}  // namespace brjny
