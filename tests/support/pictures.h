#pragma once
// Small pictures encoded in code, for decoder tests, benchmarks and demo data.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "splash/surface.h"

namespace brjny::test {

using Rgba = std::array<std::uint8_t, 4>;

// A width x height RGBA picture whose pixel (x, y) is paint(x, y).
Surface make_picture(std::uint32_t width, std::uint32_t height,
                     const std::function<Rgba(std::uint32_t x, std::uint32_t y)>& paint);

enum class JpegColor { Rgb, Grey, Cmyk, Ycck };

struct JpegOptions {
  JpegColor color = JpegColor::Rgb;
  int quality = 100;
  bool progressive = false;
  std::uint32_t scans = 0;        // progressive Grey only: exactly this many scans (1 to 883); 0: the usual script
  bool subsample_chroma = false;  // 4:2:0 as cameras write it; off keeps flat colours exact
  bool adobe_marker = true;       // Cmyk only: without it the data reads as plain (not inverted) CMYK
};

// Grey encodes the R channel; Cmyk and Ycck store R, G, B, A as the C, M, Y, K samples unchanged.
// Rgb ignores alpha.
std::vector<std::uint8_t> encode_jpeg(const Surface& picture, const JpegOptions& options = {});

// 8-bit RGBA PNG.
std::vector<std::uint8_t> encode_png(const Surface& picture);

// A PNG of any layout, samples given as PNG stores them.
struct PngImage {
  std::uint32_t width = 0, height = 0;
  std::uint8_t color_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  std::uint8_t bit_depth = 8;
  std::vector<std::uint8_t> rows;  // scanlines without filter bytes: packed below 8 bits, 16-bit big-endian
  std::vector<Rgba> palette;       // colour type 3: RGB goes to PLTE, alpha to tRNS when any is below 255
  std::optional<std::uint16_t> grey_key;  // colour type 0: the grey level tRNS makes transparent
  bool interlaced = false;                // Adam7
};
std::vector<std::uint8_t> encode_png(const PngImage& image);

// The same picture claiming another size: a JPEG's frame header or a PNG's IHDR (its CRC redone).
std::vector<std::uint8_t> with_claimed_size(std::vector<std::uint8_t> picture, std::uint32_t width,
                                            std::uint32_t height);

// The same JPEG with its JFIF APP0 marker claiming this revision (major.minor).
std::vector<std::uint8_t> with_jfif_revision(std::vector<std::uint8_t> jpeg, std::uint8_t major,
                                             std::uint8_t minor);

// The same JPEG without a JFIF APP0 marker (which would decide the colours before Adobe's could) and
// with an Adobe APP14 marker giving this transform code, added after SOI if there is none.
// No transform: without the Adobe marker either.
std::vector<std::uint8_t> with_adobe_transform(std::vector<std::uint8_t> jpeg, std::optional<std::uint8_t> transform);

}  // namespace brjny::test
