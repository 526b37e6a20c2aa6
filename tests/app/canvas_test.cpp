/*
 * Checks SdlCanvas drawing in two ways: by the SDL calls a spy logs, narrowed with only() to names
 * starting with given prefixes, and by the frame read back from the renderer, compared pixel by
 * pixel with a model function of (x, y). Each test gets a fresh platform from init_platform. The
 * spy's log is emptied after start-up, so call lists hold only the test's own draws. Pictures come
 * from pattern or solid and are used to check clipping, blending, alpha scaling and cleanup after
 * refused SDL calls. The free functions alpha_factor and destination_rect are checked on their
 * edge values.
 */
#include "app/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "sdl_spy.h"

namespace brjny {
namespace {

using spy::sdl_spy;
using Calls = std::vector<std::string>;

// Every frame read-back and every model covers exactly this 800 by 600 window.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Colour without alpha, because frame() drops the fourth byte when it reads back.
struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A surface whose every pixel tells where it came from.
Surface pattern(std::uint32_t width, std::uint32_t height) {
  Surface surface{.pixels = {}, .width = width, .height = height};
  surface.pixels.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      surface.pixels.push_back(static_cast<std::uint8_t>(x));
      surface.pixels.push_back(static_cast<std::uint8_t>(y));
      // Blue carries the high parts of x and y, so pixels 256 apart still differ. For pixel (300,
      // 10) it is 300 / 256 * 16 + 10 / 256 + 1 = 17, beside R = 44 and G = 10. For the sizes used
      // here blue stays between 1 and 51, well away from the 200 of kBlue.
      surface.pixels.push_back(static_cast<std::uint8_t>(x / 256 * 16 + y / 256 + 1));
      surface.pixels.push_back(255);
    }
  }
  return surface;
}

// Model of pattern at the same (x, y), with % 256 matching the uint8_t truncation; it holds for x,
// y >= 0 only.
Rgb pattern_pixel(int x, int y) { return {x % 256, y % 256, x / 256 * 16 + y / 256 + 1}; }

Surface solid(std::uint32_t width, std::uint32_t height, Color color) {
  Surface surface{.pixels = {}, .width = width, .height = height};
  // Repeats the four colour bytes width * height times and keeps the colour's own alpha, so
  // blending can be tested.
  for (std::uint32_t i = 0; i < width * height; ++i) surface.pixels.insert(surface.pixels.end(), {color.r, color.g, color.b, color.a});
  return surface;
}

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The spy is reset before init_platform, so start-up runs against a clean spy.
    sdl_spy().reset();
    std::expected<Platform, RuntimeError> started = init_platform("Brindlecove Journeys", kWidth, kHeight);
    ASSERT_TRUE(started) << started.error().message();
    platform_.emplace(std::move(*started));
    // Start-up's own SDL calls are dropped, so expected call lists begin with the test's first
    // draw.
    sdl_spy().calls.clear();
  }
  void TearDown() override {
    platform_.reset();
    sdl_spy().reset();
  }

  SdlCanvas& canvas() { return platform_->canvas; }

  // The frame as drawn so far, read back from the renderer.
  std::vector<Rgb> frame() {
    // A pitch of kWidth * 4 asks for rows with no gap, so pixel (x, y) starts at byte (y * kWidth
    // + x) * 4.
    std::vector<std::uint8_t> bytes(std::size_t{kWidth} * kHeight * 4);
    EXPECT_EQ(SDL_RenderReadPixels(canvas().renderer.get(), nullptr, SDL_PIXELFORMAT_ABGR8888, bytes.data(), kWidth * 4), 0)
        << SDL_GetError();
    std::vector<Rgb> pixels;
    // Each group of four bytes is read as R, G, B, and the fourth byte, alpha, is dropped.
    for (std::size_t i = 0; i < bytes.size(); i += 4) pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return pixels;
  }

  // Compares the whole frame with a model of it; reports the first few differences only.
  void expect_frame(const auto& model) {
    const std::vector<Rgb> pixels = frame();
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgb got = pixels[std::size_t(y) * kWidth + x];
        const Rgb want = model(x, y);
        // Every mismatch is counted, but only the first three produce a message, so a wholly wrong
        // frame does not flood the output; the total is checked below.
        if (got != want && ++wrong <= 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << got.r << "," << got.g << "," << got.b
                        << ", want " << want.r << "," << want.g << "," << want.b;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  std::optional<Platform> platform_;
};

constexpr Color kBlue{0, 0, 200, 255};
constexpr Rgb kBlueRgb{0, 0, 200};

TEST_F(CanvasTest, ClearSetsTheColourChannelByChannel) {
  canvas().clear(Color{1, 2, 3, 4});
  // clear passes the colour's alpha to the draw colour as well; the frame read back shows only
  // RGB.
  EXPECT_EQ(sdl_spy().calls, (Calls{"SDL_SetRenderDrawColor(1,2,3,4)", "SDL_RenderClear"}));
  expect_frame([](int, int) { return Rgb{1, 2, 3}; });
}

TEST_F(CanvasTest, LeftOfTheWindowIsCutOff) {
  canvas().clear(kBlue);
  canvas().blit(pattern(200, 100), -50, 10);
  // Picture column 50 lands on window column 0. Window columns 0 to 149 and rows 10 to 109
  // therefore show the pattern shifted by (50, -10).
  expect_frame([](int x, int y) { return x < 150 && y >= 10 && y < 110 ? pattern_pixel(x + 50, y - 10) : kBlueRgb; });
}

TEST_F(CanvasTest, LargerThanTheWindowIsCutAtItsEdges) {
  canvas().clear(kBlue);
  canvas().blit(pattern(1000, 700), 0, 0);
  expect_frame([](int x, int y) { return pattern_pixel(x, y); });
  // The texture and the copy rectangle keep the full 1000 by 700; cutting at the window's edges is
  // left to the renderer.
  EXPECT_EQ(sdl_spy().only({"SDL_CreateTexture", "SDL_RenderCopy"}),
            (Calls{"SDL_CreateTexture(ABGR8888,STREAMING,1000,700)", "SDL_RenderCopy(whole texture,0,0,1000,700)"}));
}

TEST_F(CanvasTest, BlitMakesUploadsBlendsCopiesAndDestroysOneTexture) {
  canvas().blit(pattern(3, 2), 7, 9);
  // 12 is the row pitch, 3 pixels * 4 bytes. The texture is destroyed at the end of each blit
  // rather than kept.
  EXPECT_EQ(sdl_spy().calls, (Calls{"SDL_CreateTexture(ABGR8888,STREAMING,3,2)", "SDL_UpdateTexture(whole,12)",
                                    "SDL_SetTextureBlendMode(BLEND)", "SDL_RenderCopy(whole texture,7,9,3,2)",
                                    "SDL_DestroyTexture"}));
}

TEST_F(CanvasTest, BlitBlendsByThePicturesOwnAlpha) {
  canvas().clear(kBlue);
  canvas().blit(solid(10, 10, {255, 40, 0, 128}), 0, 0);
  canvas().blit(solid(10, 10, {255, 40, 0, 0}), 20, 0);
  const std::vector<Rgb> pixels = frame();
  // colour = source x alpha + frame x (1 - alpha)
  const Rgb half = pixels[0];
  // Alpha 128 over kBlue gives red 255 * 128 / 255 = 128, green about 20 and blue 200 * 127 / 255,
  // about 99.6. The tolerance of 1 allows for the renderer's rounding.
  EXPECT_NEAR(half.r, 255 * 128 / 255.0, 1);
  EXPECT_NEAR(half.g, 40 * 128 / 255.0, 1);
  EXPECT_NEAR(half.b, 200 * 127 / 255.0, 1);
  // pixels[25] is row 0, column 25, which lies inside the second picture, drawn from column 20.
  EXPECT_EQ(pixels[25], kBlueRgb);  // fully transparent leaves the frame alone
}

TEST_F(CanvasTest, BlitAlphaScalesTheAlphaByTheFactor) {
  canvas().clear(kBlue);
  canvas().blit_alpha(solid(10, 10, {255, 40, 0, 255}), 0, 0, 0.5f);
  // An opacity of 0.5 becomes alpha modulation 128, set once for this blit.
  EXPECT_EQ(sdl_spy().only({"SDL_SetTextureAlphaMod"}), (Calls{"SDL_SetTextureAlphaMod(128)"}));
  // Opaque pixels at factor 128 blend like pixels of alpha 128: half the picture, half the frame.
  const std::vector<Rgb> pixels = frame();
  const Rgb faded = pixels[0];
  EXPECT_NEAR(faded.r, 255 * 128 / 255.0, 1);
  EXPECT_NEAR(faded.g, 40 * 128 / 255.0, 1);
  EXPECT_NEAR(faded.b, 200 * 127 / 255.0, 1);
  // Pixel (9, 9), the picture's last, matches (0, 0), so the factor applies evenly; pixels[10]
  // lies just right of the 10-wide picture.
  EXPECT_EQ(pixels[std::size_t{9} * kWidth + 9], faded);
  EXPECT_EQ(pixels[10], kBlueRgb);
}

TEST_F(CanvasTest, BlitAlphaAtZeroStillDrawsButChangesNothing) {
  // Zero, negative and NaN opacities all map to factor 0.
  for (const float opacity : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(opacity);
    sdl_spy().calls.clear();
    canvas().clear(kBlue);
    canvas().blit_alpha(solid(10, 10, {255, 255, 255, 255}), 0, 0, opacity);
    // The texture is still made, uploaded and copied, with modulation 0, instead of the draw being
    // skipped; the frame shows no change.
    EXPECT_EQ(sdl_spy().only({"SDL_Create", "SDL_Update", "SDL_SetTextureAlphaMod", "SDL_RenderCopy", "SDL_Destroy"}),
              (Calls{"SDL_CreateTexture(ABGR8888,STREAMING,10,10)", "SDL_UpdateTexture(whole,40)",
                     "SDL_SetTextureAlphaMod(0)", "SDL_RenderCopy(whole texture,0,0,10,10)", "SDL_DestroyTexture"}));
    expect_frame([](int, int) { return kBlueRgb; });
  }
}

TEST_F(CanvasTest, FarPositionsAreClampedAndDrawNothing) {
  canvas().clear(kBlue);
  canvas().blit(pattern(4, 4), 2000000000, -2000000000);
  // 2000000000 is clamped to 2^30 - 1 and -2000000000 to -2^30, both far outside the window, so
  // nothing shows.
  EXPECT_EQ(sdl_spy().only({"SDL_RenderCopy"}), (Calls{"SDL_RenderCopy(whole texture,1073741823,-1073741824,4,4)"}));
  expect_frame([](int, int) { return kBlueRgb; });
}

TEST_F(CanvasTest, PicturesSDLCannotHaveAreSkipped) {
  struct Case {
    const char* what;
    Surface surface;
    Calls calls;
  };
  const Case cases[] = {
      {"a side of 2^31 is not handed to SDL", Surface{.pixels = {}, .width = 0x80000000u, .height = 1}, {}},
      {"a side of 0 gives no texture", Surface{.pixels = {}, .width = 0, .height = 5},
       {"SDL_CreateTexture(ABGR8888,STREAMING,0,5)"}},
      {"fewer bytes than the sides say are not uploaded", Surface{.pixels = std::vector<std::uint8_t>(12), .width = 2, .height = 2}, {}},
  };
  // Each case goes through both blit and blit_alpha, so the expected calls are doubled below.
  // Width 2^31 does not fit SDL's int sides and gives no call at all. Width 0 reaches
  // SDL_CreateTexture and stops there. 12 bytes fall short of the 16 a 2 by 2 picture needs, so
  // nothing is made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sdl_spy().calls.clear();
    canvas().clear(kBlue);
    canvas().blit(c.surface, 0, 0);
    canvas().blit_alpha(c.surface, 0, 0, 1.0f);
    Calls twice = c.calls;
    twice.insert(twice.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(sdl_spy().only({"SDL_Create", "SDL_Update", "SDL_SetTexture", "SDL_RenderCopy", "SDL_Destroy"}), twice);
    expect_frame([](int, int) { return kBlueRgb; });
  }
}

TEST_F(CanvasTest, FailedUploadOrCopyStillDestroysTheTexture) {
  struct Case {
    const char* failing;
    Calls calls;
  };
  const Case cases[] = {
      {"SDL_CreateTexture", {"SDL_CreateTexture(ABGR8888,STREAMING,4,4)"}},
      {"SDL_UpdateTexture", {"SDL_CreateTexture(ABGR8888,STREAMING,4,4)", "SDL_UpdateTexture(whole,16)", "SDL_DestroyTexture"}},
      {"SDL_RenderCopy",
       {"SDL_CreateTexture(ABGR8888,STREAMING,4,4)", "SDL_UpdateTexture(whole,16)", "SDL_SetTextureBlendMode(BLEND)",
        "SDL_RenderCopy(whole texture,0,0,4,4)", "SDL_DestroyTexture"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // The clear happens before the log is emptied and before fail is set, so it neither appears in
    // calls nor is refused.
    canvas().clear(kBlue);
    sdl_spy().calls.clear();
    // The spy refuses the named call for this one blit; fail is cleared right after, so frame()
    // can still read back.
    sdl_spy().fail = c.failing;
    canvas().blit(pattern(4, 4), 0, 0);
    sdl_spy().fail.clear();
    // A refused create leaves nothing to destroy. A refused upload or copy still ends in
    // SDL_DestroyTexture, and the frame stays blue.
    EXPECT_EQ(sdl_spy().calls, c.calls);
    expect_frame([](int, int) { return kBlueRgb; });
  }
}

TEST_F(CanvasTest, PresentAlwaysSucceeds) {
  canvas().clear(kBlue);
  // present returns true every time, and each call makes one SDL_RenderPresent.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(canvas().present());
  EXPECT_EQ(sdl_spy().only({"SDL_RenderPresent"}).size(), 3u);
}

using CanvasDeathTest = CanvasTest;

TEST_F(CanvasDeathTest, FailuresThatSpoilTheFrameStopTheProgram) {
  // The threadsafe style re-executes the test program for each EXPECT_EXIT, so the child goes
  // through SetUp on its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* failing;
    bool alpha;  // drawn with blit_alpha
    const char* message;
  };
  const Case cases[] = {
      {"SDL_SetRenderDrawColor", false, "^refused by the test\n$"},
      {"SDL_RenderClear", false, "^Could not clear: refused by the test\n$"},
      {"SDL_SetTextureBlendMode", false, "^Error setting blend: refused by the test\n$"},
      {"SDL_SetTextureBlendMode", true, "^Error setting blend: refused by the test\n$"},
      {"SDL_SetTextureAlphaMod", true, "^Error setting alpha mod: refused by the test\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    // Each case must end the process with status 101 and exactly the given stderr. The closing
    // std::exit(0) makes any draw that survives the refusal fail the expectation.
    EXPECT_EXIT(
        {
          sdl_spy().fail = c.failing;
          canvas().clear(kBlue);
          if (c.alpha) {
            canvas().blit_alpha(pattern(4, 4), 0, 0, 0.5f);
          } else {
            canvas().blit(pattern(4, 4), 0, 0);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(101), c.message);
  }
}

TEST(AlphaFactor, BoundaryValues) {
  struct Case {
    float opacity;
    int factor;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each factor is opacity * 255, rounded half away from zero and held to 0..255; NaN of either
  // sign gives 0. For example, 0.5 gives 127.5, which becomes 128.
  const Case cases[] = {
      {0.5f, 128},  // 127.5 rounds away from zero
      {0.998039186000823974609375f, 255},
      {0.99803912639617919921875f, 254},  // the float just below
      {0.00196078442968428134918212890625f, 1},  // 0.5 exactly in float
      {std::nextafterf(0.00196078442968428134918212890625f, 0.0f), 0},
      {0.009803921915590763092041015625f, 3},  // 2.5: away from zero, not to even
      {1.0f, 255},
      {2.0f, 255},
      {inf, 255},
      {0.0f, 0},
      {-0.0f, 0},
      {-1.0f, 0},
      {-inf, 0},
      {nan, 0},
      {-nan, 0},
  };
  for (const Case& c : cases) {
    // hexfloat prints the exact float, because the boundary cases differ only in their last bit.
    SCOPED_TRACE(::testing::Message() << std::hexfloat << c.opacity);
    EXPECT_EQ(alpha_factor(c.opacity), c.factor);
  }
}

TEST(DestinationRect, PositionsAndSidesAreClamped) {
  struct Case {
    std::int32_t x, y;
    std::uint32_t width, height;
    SDL_Rect rect;
  };
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Positions are held to -2^30 .. 2^30 - 1 and sides to 1 .. 2^30 - 1. A 0 by 0 picture gets a 1
  // by 1 rectangle, and height 1073741824 (2^30) becomes 1073741823.
  const Case cases[] = {
      {-50, 10, 200, 100, {-50, 10, 200, 100}},
      {1073741823, -1073741824, 1, 1, {1073741823, -1073741824, 1, 1}},
      {1073741824, -1073741825, 1, 1, {1073741823, -1073741824, 1, 1}},
      {kMax, kMin, 1, 1, {1073741823, -1073741824, 1, 1}},
      {0, 0, 0, 0, {0, 0, 1, 1}},
      {0, 0, 1073741823, 1073741824, {0, 0, 1073741823, 1073741823}},
      {0, 0, 0xFFFFFFFFu, 0x80000000u, {0, 0, 1073741823, 1073741823}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    const SDL_Rect rect = destination_rect(c.x, c.y, c.width, c.height);
    EXPECT_EQ(rect.x, c.rect.x);
    EXPECT_EQ(rect.y, c.rect.y);
    EXPECT_EQ(rect.w, c.rect.w);
    EXPECT_EQ(rect.h, c.rect.h);
  }
}

}  // namespace
}  // namespace brjny
