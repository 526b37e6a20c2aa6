// The four demo pictures: what make_demo_pictures draws and what the end-to-end tests look for on screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brjny::demo {

struct Rgb {
  std::uint8_t r, g, b;
};

// Each picture is a solid background with a horizontal band across its middle third and a disc in its
// centre. Large flat areas of well separated colours survive JPEG compression, so one pixel per area tells
// the pictures apart on a screenshot.
struct Picture {
  std::string_view file_name;  // the name the program asks for, without any "std:" prefix
  std::uint32_t width, height;
  Rgb background, band, disc;
};

inline constexpr std::array<Picture, 4> pictures{{
    {"distributor.jpg", 640, 480, {200, 30, 30}, {240, 200, 40}, {250, 250, 250}},
    {"publisher.jpg", 500, 300, {30, 150, 40}, {20, 20, 120}, {240, 240, 240}},
    {"quorbelsplash.jpg", 800, 600, {30, 60, 200}, {250, 140, 20}, {240, 240, 240}},
    {"title_background.jpg", 800, 600, {120, 40, 160}, {40, 200, 200}, {250, 250, 250}},
}};

inline constexpr const Picture& distributor = pictures[0];
inline constexpr const Picture& publisher = pictures[1];
inline constexpr const Picture& developer = pictures[2];
inline constexpr const Picture& title = pictures[3];

// The disc's radius is a quarter of the shorter side; the band is the middle third of the height.
inline constexpr Rgb colour_at(const Picture& p, std::uint32_t x, std::uint32_t y) {
  const std::int64_t dx = static_cast<std::int64_t>(x) - p.width / 2;
  const std::int64_t dy = static_cast<std::int64_t>(y) - p.height / 2;
  const std::int64_t radius = (p.width < p.height ? p.width : p.height) / 4;
  if (dx * dx + dy * dy <= radius * radius) return p.disc;
  if (y >= p.height / 3 && y < p.height * 2 / 3) return p.band;
  return p.background;
}

}  // namespace brjny::demo
