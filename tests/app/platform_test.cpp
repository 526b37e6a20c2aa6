#include "app/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdl_spy.h"

namespace brjny {
namespace {

using spy::sdl_spy;
using Calls = std::vector<std::string>;

const Calls kStartUp = {
    "SDL_Init(0)",
    "SDL_InitSubSystem(VIDEO)",
    "SDL_GetCurrentVideoDriver",
    "SDL_CreateWindow(Brindlecove Journeys,centered,centered,800,600,0)",
    "SDL_CreateRenderer(-1,0)",
    "SDL_InitSubSystem(EVENTS)",
};
const Calls kRelease = {
    "SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_QuitSubSystem(VIDEO)", "SDL_QuitSubSystem(EVENTS)", "SDL_Quit",
};

Calls concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Platform, StartsTheWindowAndReleasesInOrder) {
  sdl_spy().reset();
  {
    std::expected<Platform, RuntimeError> platform = init_platform("Brindlecove Journeys", 800, 600);
    ASSERT_TRUE(platform) << platform.error().message();
    EXPECT_EQ(sdl_spy().calls, kStartUp);

    SDL_Window* window = platform->canvas.window.get();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Brindlecove Journeys");
    EXPECT_EQ(SDL_GetWindowFlags(window) & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_FULLSCREEN), 0u);
    EXPECT_EQ(SDL_GetRenderer(window), platform->canvas.renderer.get());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS), SDL_INIT_VIDEO | SDL_INIT_EVENTS);

    // Moving the platform hands everything over; the emptied one releases nothing.
    Platform moved = std::move(*platform);
    EXPECT_EQ(sdl_spy().calls, kStartUp);
  }
  EXPECT_EQ(sdl_spy().calls, concat(kStartUp, kRelease));
  EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST(Platform, EachFailedStepUnwindsWhatCameBefore) {
  struct Case {
    std::string failing;
    std::string error_text;
    std::string message;
    Calls calls;  // the whole sequence, start-up and unwinding
  };
  const Case cases[] = {
      {"SDL_Init", "no SDL", "no SDL", {"SDL_Init(0)"}},
      {"SDL_InitSubSystem(VIDEO)", "no video", "no video", {"SDL_Init(0)", "SDL_InitSubSystem(VIDEO)", "SDL_Quit"}},
      {"SDL_CreateWindow",
       "no window",
       "SDL error: no window",
       {"SDL_Init(0)", "SDL_InitSubSystem(VIDEO)", kStartUp[2], kStartUp[3], "SDL_QuitSubSystem(VIDEO)",
        "SDL_Quit"}},
      {"SDL_CreateRenderer",
       "no renderer",
       "SDL error: no renderer",
       {"SDL_Init(0)", "SDL_InitSubSystem(VIDEO)", kStartUp[2], kStartUp[3], kStartUp[4], "SDL_DestroyWindow",
        "SDL_QuitSubSystem(VIDEO)", "SDL_Quit"}},
      {"SDL_InitSubSystem(EVENTS)",
       "no events",
       "no events",
       {"SDL_Init(0)", "SDL_InitSubSystem(VIDEO)", kStartUp[2], kStartUp[3], kStartUp[4], kStartUp[5],
        "SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_QuitSubSystem(VIDEO)", "SDL_Quit"}},
      // An empty error text leaves the prefix alone, or nothing at all.
      {"SDL_CreateWindow", "", "SDL error: ", {"SDL_Init(0)", "SDL_InitSubSystem(VIDEO)", kStartUp[2], kStartUp[3],
                                               "SDL_QuitSubSystem(VIDEO)", "SDL_Quit"}},
      {"SDL_Init", "", "", {"SDL_Init(0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing + " failing with '" + c.error_text + "'");
    sdl_spy().reset();
    sdl_spy().fail = c.failing;
    sdl_spy().error_text = c.error_text;
    std::expected<Platform, RuntimeError> platform = init_platform("Brindlecove Journeys", 800, 600);
    ASSERT_FALSE(platform);
    EXPECT_EQ(platform.error().kind(), RuntimeError::Kind::Other);
    EXPECT_EQ(platform.error().message(), c.message);
    EXPECT_EQ(platform.error().cause(), nullptr);
    EXPECT_EQ(sdl_spy().calls, c.calls);
    EXPECT_EQ(SDL_WasInit(0), 0u);
  }
  sdl_spy().reset();
}

// SDL_VIDEODRIVER as SDL reads it; null removes it.
void set_driver_variable(const char* value) {
#ifdef _WIN32
  _putenv_s("SDL_VIDEODRIVER", value == nullptr ? "" : value);  // an empty value removes it
#else
  if (value == nullptr) {
    unsetenv("SDL_VIDEODRIVER");
  } else {
    setenv("SDL_VIDEODRIVER", value, 1);
  }
#endif
}

// Without a display SDL falls back to a driver that shows nothing. The spy names the driver SDL
// took; SDL itself runs the dummy driver, held to it by a hint that outranks the variable, which
// so stays free to say what the user asked for.
TEST(Platform, ADriverThatShowsNothingIsTakenOnlyWhenAskedFor) {
  struct Case {
    const char* variable;  // SDL_VIDEODRIVER, or null when it is not set
    std::string driver;    // the driver SDL took
    std::string message;   // the refusal, or empty when start-up goes on
  };
  const std::string no_display = "no display found: set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER=";
  const Case cases[] = {
      {nullptr, "offscreen", no_display + "offscreen to run without a window"},
      {nullptr, "dummy", no_display + "dummy to run without a window"},
      {"", "offscreen", no_display + "offscreen to run without a window"},  // SDL reads it as not set
      {"dummy", "offscreen", no_display + "offscreen to run without a window"},
      {"offscreen", "offscreen", ""},
      {"x11,OffScreen", "offscreen", ""},  // a list, and names in any case, as SDL reads them
      {"dummy", "dummy", ""},
      {nullptr, "x11", ""},
  };
  struct Restore {
    ~Restore() { set_driver_variable("dummy"); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SDL_VIDEODRIVER ") +
                 (c.variable == nullptr ? "not set" : "'" + std::string(c.variable) + "'") + ", SDL took " + c.driver);
    sdl_spy().reset();
    sdl_spy().video_driver = c.driver;
    set_driver_variable(c.variable);
    ASSERT_TRUE(SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE));
    std::expected<Platform, RuntimeError> platform = init_platform("Brindlecove Journeys", 800, 600);
    if (c.message.empty()) {
      ASSERT_TRUE(platform) << platform.error().message();
      EXPECT_EQ(sdl_spy().calls, kStartUp);
      continue;
    }
    ASSERT_FALSE(platform);
    EXPECT_EQ(platform.error().kind(), RuntimeError::Kind::Other);
    EXPECT_EQ(platform.error().message(), c.message);
    EXPECT_EQ(platform.error().cause(), nullptr);
    EXPECT_EQ(sdl_spy().calls, (Calls{"SDL_Init(0)", "SDL_InitSubSystem(VIDEO)", "SDL_GetCurrentVideoDriver",
                                      "SDL_QuitSubSystem(VIDEO)", "SDL_Quit"}));
    EXPECT_EQ(SDL_WasInit(0), 0u);
  }
  sdl_spy().reset();
}

}  // namespace
}  // namespace brjny
