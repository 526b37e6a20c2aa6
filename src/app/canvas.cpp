/*
 * Draws onto an SDL renderer by uploading each surface to a fresh streaming texture, copying it to
 * a clamped destination rectangle and releasing the texture after that one draw. Failing to set
 * the draw colour, clear, or set blend or alpha leaves the frame in an unknown state, so it writes
 * a message to stderr and ends the process at once. A surface that cannot be uploaded or copied is
 * simply left out of the frame.
 */
#include "app/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace brjny {
namespace {

constexpr std::int32_t kPositionMin = -1073741824;
constexpr std::int32_t kPositionMax = 1073741823;
// With both bounds at 2^30 - 1, position plus side is at most 2^31 - 2, still within a 32-bit int.
constexpr std::uint32_t kSideMax = 1073741823;

// A failure that leaves the frame in an unknown state ends the program at once.
[[noreturn]] void stop(const std::string& message) {
  const std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // _Exit skips destructors and exit handlers, so no half-drawn state is touched on the way out.
  std::_Exit(101);
}

// A streaming texture holding the surface's pixels, or nothing when SDL cannot have it.
TexturePtr upload(SDL_Renderer* renderer, const Surface& surface) {
  constexpr auto kSideLimit = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (surface.width > kSideLimit || surface.height > kSideLimit) return nullptr;
  // SDL reads width * height * 4 bytes; a surface that holds fewer is not handed over.
  const std::uint64_t bytes = std::uint64_t{surface.width} * surface.height * 4;
  // For 800x600 that is 1,920,000 bytes; any other byte count is refused.
  if (surface.pixels.size() != bytes) return nullptr;
  const std::uint64_t pitch = std::uint64_t{surface.width} * 4;
  // Widths above 536,870,911 pass the side check, but their pitch of 4 bytes per pixel would
  // overflow int.
  if (pitch > kSideLimit) return nullptr;

  TexturePtr texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                       static_cast<int>(surface.width), static_cast<int>(surface.height)));
  if (!texture) return nullptr;
  if (SDL_UpdateTexture(texture.get(), nullptr, surface.pixels.data(), static_cast<int>(pitch)) != 0) return nullptr;
  if (SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND) != 0) {
    stop("Error setting blend: " + std::string(SDL_GetError()));
  }
  return texture;
}

void copy(SDL_Renderer* renderer, SDL_Texture* texture, const Surface& surface, std::int32_t x, std::int32_t y) {
  const SDL_Rect destination = destination_rect(x, y, surface.width, surface.height);
  // A picture that cannot be copied is only missing from this frame.
  SDL_RenderCopy(renderer, texture, nullptr, &destination);
}

}  // namespace

std::uint8_t alpha_factor(float opacity) {
  const float clamped = opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity;  // NaN stays NaN
  const float product = clamped * 255.0f;
  // For 0.5 the product is 127.5, which rounds to 128; 1.5 is clamped to 1 and gives 255.
  const float rounded = std::roundf(product);
  if (std::isnan(rounded)) return 0;
  return static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

SDL_Rect destination_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  // A zero side becomes 1.
  const auto side = [](std::uint32_t n) { return static_cast<int>(std::clamp(n, std::uint32_t{1}, kSideMax)); };
  return SDL_Rect{std::clamp(x, kPositionMin, kPositionMax), std::clamp(y, kPositionMin, kPositionMax), side(width),
                  side(height)};
}

void SdlCanvas::clear(Color color) {
  if (SDL_SetRenderDrawColor(renderer.get(), color.r, color.g, color.b, color.a) != 0) stop(SDL_GetError());
  if (SDL_RenderClear(renderer.get()) != 0) stop("Could not clear: " + std::string(SDL_GetError()));
}

void SdlCanvas::blit(const Surface& surface, std::int32_t x, std::int32_t y) {
  // The texture is released when `texture` leaves scope, so every call uploads anew.
  const TexturePtr texture = upload(renderer.get(), surface);
  if (texture) copy(renderer.get(), texture.get(), surface, x, y);
}

void SdlCanvas::blit_alpha(const Surface& surface, std::int32_t x, std::int32_t y, float opacity) {
  const TexturePtr texture = upload(renderer.get(), surface);
  if (!texture) return;
  if (SDL_SetTextureAlphaMod(texture.get(), alpha_factor(opacity)) != 0) {
    stop("Error setting alpha mod: " + std::string(SDL_GetError()));
  }
  copy(renderer.get(), texture.get(), surface, x, y);
}

std::expected<void, RuntimeError> SdlCanvas::present() {
  SDL_RenderPresent(renderer.get());
  return {};
}

}  // namespace brjny
