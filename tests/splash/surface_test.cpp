#include "splash/surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/memory_provider.h"
#include "support/pictures.h"

namespace brjny {
namespace {

using test::encode_jpeg;
using test::encode_png;
using test::JpegColor;
using test::JpegOptions;
using test::make_picture;
using test::PngImage;
using test::Rgba;

using namespace std::literals;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Flat halves meet on a block boundary, so a JPEG keeps them within a step or two of exact.
Surface halves(std::uint32_t width, std::uint32_t height, Rgba top, Rgba bottom) {
  return make_picture(width, height, [&](std::uint32_t, std::uint32_t y) { return y < height / 2 ? top : bottom; });
}

const Surface kColourHalves = halves(16, 16, {200, 40, 40, 255}, {30, 90, 220, 255});

std::vector<std::uint8_t> baseline_jpeg() { return encode_jpeg(kColourHalves); }
std::vector<std::uint8_t> progressive_jpeg() { return encode_jpeg(kColourHalves, {.progressive = true}); }

// 3 x 2, every pixel different, alpha included.
const Surface kRgbaPixels = make_picture(3, 2, [](std::uint32_t x, std::uint32_t y) {
  return Rgba{static_cast<std::uint8_t>(10 + 80 * x), static_cast<std::uint8_t>(20 + 100 * y),
              static_cast<std::uint8_t>(200 - 30 * x - 60 * y), static_cast<std::uint8_t>(y == 0 ? 255 : 40 * x)};
});

// 9 x 9: every Adam7 pass has pixels.
const Surface kNinePixels = make_picture(9, 9, [](std::uint32_t x, std::uint32_t y) {
  return Rgba{static_cast<std::uint8_t>(x * 28), static_cast<std::uint8_t>(y * 28), static_cast<std::uint8_t>(x * 9 + y),
              static_cast<std::uint8_t>(255 - x * y)};
});

std::vector<std::uint8_t> palette_png() {
  // 4-bit indices, 3 pixels a row: the last byte of each row holds one index and padding.
  return encode_png(PngImage{3, 2, 3, 4, {0x01, 0x20, 0x12, 0x00},
                             {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}}, {}});
}

std::vector<std::uint8_t> rgba16_png() {
  // 2 x 1; every sample is v * 257, which is v whichever way 16 bits are narrowed to 8.
  return encode_png(PngImage{2, 1, 6, 16, {0x12, 0x12, 0x34, 0x34, 0x56, 0x56, 0xFF, 0xFF,  //
                                           0xAB, 0xAB, 0x00, 0x00, 0xCD, 0xCD, 0x80, 0x80},
                             {}, {}});
}

struct PictureCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  Surface expected;
  int tolerance;      // largest difference allowed per channel; 0 for lossless formats
  bool grey = false;  // R = G = B exactly in every pixel
};

std::vector<PictureCase> picture_cases() {
  const Rgba ink_top{200, 100, 50, 255}, ink_bottom{128, 128, 128, 255};
  return {
      {"baseline JPEG", baseline_jpeg(), kColourHalves, 3},
      {"progressive JPEG", progressive_jpeg(), kColourHalves, 3},
      {"grey JPEG", encode_jpeg(halves(16, 16, {50, 0, 0, 0}, {200, 0, 0, 0}), {.color = JpegColor::Grey}),
       halves(16, 16, {50, 50, 50, 255}, {200, 200, 200, 255}), 1, true},
      // Adobe's CMYK is stored inverted: 255 is no ink, so R = C * K / 255.
      {"CMYK JPEG, Adobe inverted",
       encode_jpeg(halves(16, 16, {200, 100, 50, 255}, {255, 255, 255, 128}), {.color = JpegColor::Cmyk}),
       halves(16, 16, ink_top, ink_bottom), 3},
      {"YCCK JPEG, Adobe inverted",
       encode_jpeg(halves(16, 16, {200, 100, 50, 255}, {255, 255, 255, 128}), {.color = JpegColor::Ycck}),
       halves(16, 16, ink_top, ink_bottom), 4},
      {"CMYK JPEG without Adobe marker",
       encode_jpeg(halves(16, 16, {55, 155, 205, 0}, {0, 0, 0, 127}), {.color = JpegColor::Cmyk, .adobe_marker = false}),
       halves(16, 16, ink_top, ink_bottom), 3},
      {"JPEG larger than the window",
       encode_jpeg(halves(1024, 768, {10, 200, 90, 255}, {250, 250, 0, 255})),
       halves(1024, 768, {10, 200, 90, 255}, {250, 250, 0, 255}), 3},
      {"RGBA PNG", encode_png(kRgbaPixels), kRgbaPixels, 0},
      {"interlaced RGBA PNG", encode_png(PngImage{9, 9, 6, 8, kNinePixels.pixels, {}, {}, true}), kNinePixels, 0},
      {"RGB PNG", encode_png(PngImage{2, 1, 2, 8, {1, 2, 3, 250, 251, 252}, {}, {}}),
       make_picture(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? Rgba{1, 2, 3, 255} : Rgba{250, 251, 252, 255}; }),
       0},
      {"grey PNG", encode_png(PngImage{2, 1, 0, 8, {7, 199}, {}, {}}),
       make_picture(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? Rgba{7, 7, 7, 255} : Rgba{199, 199, 199, 255}; }),
       0, true},
      {"grey and alpha PNG", encode_png(PngImage{2, 1, 4, 8, {7, 0, 199, 77}, {}, {}}),
       make_picture(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? Rgba{7, 7, 7, 0} : Rgba{199, 199, 199, 77}; }),
       0, true},
      {"1-bit grey PNG", encode_png(PngImage{10, 1, 0, 1, {0b10110000, 0b01000000}, {}, {}}),
       make_picture(10, 1, [](std::uint32_t x, std::uint32_t) {
         const bool white = x == 0 || x == 2 || x == 3 || x == 9;
         return white ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
       }),
       0, true},
      {"grey PNG with a transparent level", encode_png(PngImage{2, 1, 0, 8, {7, 199}, {}, std::uint16_t{199}}),
       make_picture(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? Rgba{7, 7, 7, 255} : Rgba{199, 199, 199, 0}; }),
       0, true},
      {"palette PNG with tRNS", palette_png(), make_picture(3, 2, [](std::uint32_t x, std::uint32_t y) {
         const int index[2][3] = {{0, 1, 2}, {1, 2, 0}};
         const Rgba colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}};
         return colours[index[y][x]];
       }),
       0},
      {"16-bit RGBA PNG", rgba16_png(),
       make_picture(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? Rgba{0x12, 0x34, 0x56, 0xFF} : Rgba{0xAB, 0x00, 0xCD, 0x80}; }),
       0},
      {"16-bit grey PNG", encode_png(PngImage{2, 1, 0, 16, {0x33, 0x33, 0xEE, 0xEE}, {}, {}}),
       make_picture(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? Rgba{0x33, 0x33, 0x33, 255} : Rgba{0xEE, 0xEE, 0xEE, 255}; }),
       0, true},
  };
}

// Every pixel within tolerance, and the first one that is not, for the failure message.
void expect_pixels(const Surface& got, const Surface& expected, int tolerance, bool grey) {
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  ASSERT_EQ(got.pixels.size(), std::size_t{expected.width} * expected.height * 4);
  for (std::size_t i = 0; i < got.pixels.size(); i += 4) {
    const std::size_t pixel = i / 4;
    for (std::size_t ch = 0; ch < 4; ++ch)
      ASSERT_LE(std::abs(got.pixels[i + ch] - expected.pixels[i + ch]), tolerance)
          << "pixel (" << pixel % got.width << ", " << pixel / got.width << ") channel " << ch;
    if (grey) {
      ASSERT_EQ(got.pixels[i], got.pixels[i + 1]) << "pixel " << pixel;
      ASSERT_EQ(got.pixels[i], got.pixels[i + 2]) << "pixel " << pixel;
    }
  }
}

TEST(DecodeSurface, EveryLayoutComesOutAsRgba8) {
  for (const PictureCase& c : picture_cases()) {
    SCOPED_TRACE(c.what);
    const auto surface = decode_surface(c.bytes);
    ASSERT_TRUE(surface.has_value()) << surface.error().message();
    expect_pixels(*surface, c.expected, c.tolerance, c.grey);
  }
}

TEST(DecodeSurface, RefusesWhatIsNeitherJpegNorPng) {
  std::vector<std::uint8_t> png_with_bad_signature = encode_png(kRgbaPixels);
  png_with_bad_signature[7] ^= 0x01;
  std::vector<std::uint8_t> png_after_a_space = encode_png(kRgbaPixels);
  png_after_a_space.insert(png_after_a_space.begin(), ' ');
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"GIF", bytes_of("GIF89a\x01\x00\x01\x00\x80\x00\x00"sv)},
      {"bitmap", bytes_of("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"sv)},
      {"text", bytes_of("title_background.jpg\n")},
      {"JPEG signature cut short", {0xFF, 0xD8}},
      {"FF D8 without the marker byte", {0xFF, 0xD8, 0x00, 0xE0}},
      {"PNG signature with one bit changed", png_with_bad_signature},
      {"PNG signature not at the start", png_after_a_space},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto surface = decode_surface(c.bytes);
    ASSERT_FALSE(surface.has_value());
    EXPECT_EQ(surface.error().kind(), RuntimeError::Kind::Image);
    EXPECT_EQ(surface.error().message(), "image decode error: not a JPEG or PNG picture");
  }
}

struct Fixture {
  const char* what;
  std::vector<std::uint8_t> bytes;
  bool jpeg;
};

std::vector<Fixture> damage_fixtures() {
  return {
      {"baseline JPEG", baseline_jpeg(), true},
      {"progressive JPEG", progressive_jpeg(), true},
      {"CMYK JPEG", encode_jpeg(halves(8, 8, {1, 2, 3, 4}, {200, 0, 100, 50}), {.color = JpegColor::Cmyk}), true},
      {"JPEG with JFIF revision 2.01", test::with_jfif_revision(baseline_jpeg(), 2, 1), true},
      {"JPEG with Adobe transform 7", test::with_adobe_transform(baseline_jpeg(), 7), true},
      {"RGBA PNG", encode_png(kRgbaPixels), false},
      {"palette PNG", palette_png(), false},
      {"16-bit PNG", rgba16_png(), false},
      {"interlaced PNG", encode_png(PngImage{9, 9, 6, 8, kNinePixels.pixels, {}, {}, true}), false},
  };
}

// A damaged picture either decodes to a consistent Surface or is refused as Image; the sanitizer
// build checks that neither reads outside the buffer.
void expect_consistent(const std::expected<Surface, RuntimeError>& surface) {
  if (surface) {
    EXPECT_EQ(surface->pixels.size(), std::uint64_t{surface->width} * surface->height * 4);
  } else {
    EXPECT_EQ(surface.error().kind(), RuntimeError::Kind::Image);
  }
}

TEST(DecodeSurface, TruncatedPicturesAreRefusedOrComplete) {
  for (const Fixture& f : damage_fixtures()) {
    SCOPED_TRACE(f.what);
    const auto whole = decode_surface(f.bytes);
    ASSERT_TRUE(whole.has_value());
    for (std::size_t size = 0; size < f.bytes.size(); ++size) {
      SCOPED_TRACE(size);
      // A copy of exactly this length, so reading past it is caught.
      const std::vector<std::uint8_t> prefix(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(size));
      const auto surface = decode_surface(prefix);
      if (f.jpeg) {
        // The library pads a short JPEG with an end marker and warns that the data ended early,
        // which refuses it, also after a warning about a header field.
        ASSERT_FALSE(surface.has_value());
      } else if (surface) {
        // Chunks after the image data are not needed: only a complete image may come out.
        ASSERT_EQ(surface->pixels, whole->pixels);
      }
      expect_consistent(surface);
    }
  }
}

TEST(DecodeSurface, BitFlipsAreRefusedOrDecodedWithoutFault) {
  for (const Fixture& f : damage_fixtures()) {
    SCOPED_TRACE(f.what);
    for (std::size_t i = 0; i < f.bytes.size() * 8; ++i) {
      std::vector<std::uint8_t> damaged = f.bytes;
      damaged[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
      expect_consistent(decode_surface(damaged));
    }
  }
}

TEST(DecodeSurface, RefusesPicturesThatNeedMoreThanTheLimit) {
  const std::string too_large = "image decode error: picture needs more than 512 MiB to decode";
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      // 14.4 GB of output: refused from the header, before anything is allocated for it.
      {"JPEG claiming 60000 x 60000", test::with_claimed_size(baseline_jpeg(), 60000, 60000)},
      {"PNG claiming 60000 x 60000", test::with_claimed_size(encode_png(kRgbaPixels), 60000, 60000)},
      // Output of exactly the limit leaves nothing for the decoder itself.
      {"JPEG claiming 8192 x 16384", test::with_claimed_size(baseline_jpeg(), 8192, 16384)},
      {"PNG claiming 8192 x 16384", test::with_claimed_size(encode_png(kRgbaPixels), 8192, 16384)},
      // 400 MB of output would fit, but the whole-picture coefficient buffer (200 MB) would not.
      {"progressive grey JPEG claiming 10000 x 10000",
       test::with_claimed_size(encode_jpeg(halves(16, 16, {9, 0, 0, 0}, {99, 0, 0, 0}),
                                           {.color = JpegColor::Grey, .progressive = true}),
                               10000, 10000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto surface = decode_surface(c.bytes);
    ASSERT_FALSE(surface.has_value());
    EXPECT_EQ(surface.error().kind(), RuntimeError::Kind::Image);
    EXPECT_EQ(surface.error().message(), too_large);
  }
}

TEST(DecodeSurface, PngHeaderIsCheckedBeforeItsSizeIsTrusted) {
  // The claimed size would need the whole limit; the damaged header must be caught first, before
  // any output is made for it.
  std::vector<std::uint8_t> bytes = test::with_claimed_size(encode_png(kRgbaPixels), 8192, 16384);
  bytes[29] ^= 0x01;  // IHDR's CRC
  const auto surface = decode_surface(bytes);
  ASSERT_FALSE(surface.has_value());
  EXPECT_EQ(surface.error().message(), "image decode error: invalid chunk checksum");
}

TEST(DecodeSurface, ProgressiveJpegScansAreCappedAt500) {
  const Surface picture = halves(8, 8, {60, 0, 0, 0}, {180, 0, 0, 0});
  const auto at_cap = decode_surface(encode_jpeg(picture, {.color = JpegColor::Grey, .scans = 500}));
  ASSERT_TRUE(at_cap.has_value()) << at_cap.error().message();
  expect_pixels(*at_cap, halves(8, 8, {60, 60, 60, 255}, {180, 180, 180, 255}), 3, true);

  const auto over = decode_surface(encode_jpeg(picture, {.color = JpegColor::Grey, .scans = 501}));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "image decode error: more than 500 scans");
}

TEST(DecodeSurface, DamagedJpegGivesTheDecodersMessage) {
  std::vector<std::uint8_t> cut = baseline_jpeg();
  cut.resize(cut.size() / 2);
  // Stray bytes after the first segment (SOI, then FF E0 and its length): damage the library only
  // warns about, while reading the header, as it does about the harmless header fields.
  std::vector<std::uint8_t> padded = baseline_jpeg();
  padded.insert(padded.begin() + 4 + (padded[4] << 8 | padded[5]), {0x12, 0x34, 0x56});
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"cut in its scan data", cut, "Premature end of JPEG file"},
      {"stray bytes between header segments", padded, "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto surface = decode_surface(c.bytes);
    ASSERT_FALSE(surface.has_value());
    EXPECT_EQ(surface.error().kind(), RuntimeError::Kind::Image);
    EXPECT_EQ(surface.error().message(), "image decode error: " + c.message);
    ASSERT_NE(surface.error().cause(), nullptr);
    EXPECT_EQ(surface.error().cause()->message(), c.message);
  }
}

// Header fields the decoder only remarks on before reading on as usual: the picture is the one
// the same file gives without the odd field.
TEST(DecodeSurface, UnusualJpegHeaderFieldsDecodeAsWithoutThem) {
  const std::vector<std::uint8_t> ycck =
      encode_jpeg(halves(16, 16, {200, 100, 50, 255}, {255, 255, 255, 128}), {.color = JpegColor::Ycck});
  const struct {
    const char* what;
    std::vector<std::uint8_t> odd, plain;
  } cases[] = {
      {"JFIF revision 2.01", test::with_jfif_revision(baseline_jpeg(), 2, 1), baseline_jpeg()},
      // Three components know transforms 0 (RGB) and 1 (YCbCr); any other reads as YCbCr, like a
      // file with neither marker whose components are numbered 1, 2, 3.
      {"Adobe transform 7, three components", test::with_adobe_transform(baseline_jpeg(), 7),
       test::with_adobe_transform(baseline_jpeg(), std::nullopt)},
      // Four components know 0 (CMYK) and 2 (YCCK); any other reads as YCCK.
      {"Adobe transform 7, four components", test::with_adobe_transform(ycck, 7), ycck},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plain = decode_surface(c.plain);
    ASSERT_TRUE(plain.has_value()) << plain.error().message();
    const auto odd = decode_surface(c.odd);
    ASSERT_TRUE(odd.has_value()) << odd.error().message();
    EXPECT_EQ(odd->width, plain->width);
    EXPECT_EQ(odd->height, plain->height);
    EXPECT_EQ(odd->pixels, plain->pixels);
  }
}

TEST(MakeSurface, TakesThePixelsOverOnlyWhenTheCountMatches) {
  std::vector<std::uint8_t> pixels(2 * 3 * 4, 7);
  const std::uint8_t* data = pixels.data();
  const auto surface = make_surface(std::move(pixels), 2, 3);
  ASSERT_TRUE(surface.has_value());
  EXPECT_EQ(surface->pixels.data(), data);  // moved, not copied
  EXPECT_EQ(surface->width, 2u);
  EXPECT_EQ(surface->height, 3u);

  const struct {
    std::size_t size;
    std::uint32_t width, height;
    std::string message;
  } refused[] = {
      {12, 2, 2, "invalid surface: expected 16 bytes, got 12"},
      {20, 2, 2, "invalid surface: expected 16 bytes, got 20"},
      {0, 1, 1, "invalid surface: expected 4 bytes, got 0"},
      // The product does not fit 64 bits; it must not wrap round to match an empty buffer.
      {0, 0x80000000u, 0x80000000u, "invalid surface: expected 18446744073709551615 bytes, got 0"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const auto bad = make_surface(std::vector<std::uint8_t>(c.size), c.width, c.height);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), RuntimeError::Kind::InvalidSurface);
    EXPECT_EQ(bad.error().message(), c.message);
    EXPECT_EQ(bad.error().cause(), nullptr);
  }
}

TEST(LoadSurface, FormatComesFromTheContentNotTheName) {
  test::MemoryProvider provider;
  provider.add("title_background.jpg", encode_png(kRgbaPixels));
  provider.add("picture.png", baseline_jpeg());
  const auto png = load_surface(provider, "title_background.jpg");
  ASSERT_TRUE(png.has_value());
  expect_pixels(*png, kRgbaPixels, 0, false);
  const auto jpeg = load_surface(provider, "picture.png");
  ASSERT_TRUE(jpeg.has_value());
  expect_pixels(*jpeg, kColourHalves, 3, false);
  EXPECT_FALSE(load_surface(provider, "missing.jpg").has_value());
  EXPECT_EQ(provider.requested(), (std::vector<std::string>{"title_background.jpg", "picture.png", "missing.jpg"}));
}

TEST(LoadSplashSurfaces, EachSlotOnItsOwnAndNothingPrinted) {
  std::vector<std::uint8_t> cut = baseline_jpeg();
  cut.resize(cut.size() - 10);
  test::MemoryProvider provider;
  // Slot 0 is missing, slot 1 undecodable (which libjpeg would normally warn about on stderr).
  provider.add("std:publisher.jpg", cut);
  provider.add("quorbelsplash.jpg", baseline_jpeg());
  provider.add("title_background.jpg", encode_png(kRgbaPixels));

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const auto surfaces = load_splash_surfaces(provider);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_FALSE(surfaces[0].has_value());
  EXPECT_FALSE(surfaces[1].has_value());
  ASSERT_TRUE(surfaces[2].has_value());
  expect_pixels(*surfaces[2], kColourHalves, 3, false);
  ASSERT_TRUE(surfaces[3].has_value());
  expect_pixels(*surfaces[3], kRgbaPixels, 0, false);
  EXPECT_EQ(provider.requested(), (std::vector<std::string>{"std:distributor.jpg", "std:publisher.jpg",
                                                             "quorbelsplash.jpg", "title_background.jpg"}));
}

TEST(LoadSplashSurfaces, AllMissingGivesFourEmptySlots) {
  const test::MemoryProvider provider;
  const auto surfaces = load_splash_surfaces(provider);
  for (const auto& slot : surfaces) EXPECT_FALSE(slot.has_value());
  EXPECT_EQ(provider.requested().size(), 4u);
}

}  // namespace
}  // namespace brjny
