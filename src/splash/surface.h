#pragma once
// Decoded pictures: 8-bit RGBA, rows top to bottom, no gaps.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "resources/errors.h"
#include "resources/game_resources.h"

namespace brjny {

struct Surface {
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes: R, G, B, A
  std::uint32_t width = 0, height = 0;
};

// The opening's pictures in slot order.
inline constexpr std::array<std::string_view, 4> kSplashAssetNames = {
    "std:distributor.jpg", "std:publisher.jpg", "quorbelsplash.jpg", "title_background.jpg"};

// JPEG or PNG, told apart by signature; decoding may use at most this many bytes.
inline constexpr std::uint64_t kDecodeMemoryLimit = 512ull << 20;

std::expected<Surface, RuntimeError> decode_surface(std::span<const std::uint8_t> bytes);

// Takes the converted pixels over as a Surface without copying them; InvalidSurface unless they
// are exactly width * height * 4 bytes.
std::expected<Surface, RuntimeError> make_surface(std::vector<std::uint8_t> pixels, std::uint32_t width,
                                                  std::uint32_t height);
std::optional<Surface> load_surface(const ResourceProvider& provider, std::string_view name);
std::array<std::optional<Surface>, 4> load_splash_surfaces(const ResourceProvider& provider);

}  // namespace brjny
