#include "app/platform.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace brjny {
namespace {

std::string sdl_error() { return SDL_GetError(); }

bool same_name(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// SDL_VIDEODRIVER as SDL reads it: driver names separated by commas, each matched in any case.
bool asked_for(std::string_view driver) {
  const char* value = SDL_getenv("SDL_VIDEODRIVER");
  if (value == nullptr) return false;
  std::string_view names(value);
  for (;;) {
    const std::size_t comma = names.find(',');
    if (same_name(names.substr(0, comma), driver)) return true;
    if (comma == std::string_view::npos) return false;
    names.remove_prefix(comma + 1);
  }
}

// Without a display to reach, SDL falls back to a driver whose windows nobody sees; the program
// would run unseen until killed. Such a driver is taken only when the user named it.
std::expected<void, RuntimeError> check_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return {};
  const std::string_view name(driver);
  if ((name != "offscreen" && name != "dummy") || asked_for(name)) return {};
  return std::unexpected(RuntimeError::other("no display found: set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER=" +
                                             std::string(name) + " to run without a window"));
}

}  // namespace

void quit_sdl() { SDL_Quit(); }
void quit_video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
void quit_events() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

std::expected<Platform, RuntimeError> init_platform(std::string_view title, std::uint32_t width, std::uint32_t height) {
  // Each owner below is released by its destructor when a later step fails, newest first.
  if (SDL_Init(0) != 0) return std::unexpected(RuntimeError::other(sdl_error()));
  SdlContext sdl = SdlContext::held();

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::unexpected(RuntimeError::other(sdl_error()));
  VideoSubsystem video = VideoSubsystem::held();
  if (std::expected<void, RuntimeError> display = check_display(); !display) {
    return std::unexpected(std::move(display.error()));
  }

  const std::string title_text(title);
  WindowPtr window(SDL_CreateWindow(title_text.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    static_cast<int>(width), static_cast<int>(height), 0));
  if (!window) return std::unexpected(RuntimeError::other("SDL error: " + sdl_error()));

#if SDL_VERSION_ATLEAST(2, 28, 0)
  // A renderer cannot be made for a window that already has a surface; a fresh window has none.
  if (SDL_HasWindowSurface(window.get()) && SDL_DestroyWindowSurface(window.get()) < 0) {
    return std::unexpected(RuntimeError::other("SDL error: " + sdl_error()));
  }
#endif

  RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, 0));
  if (!renderer) return std::unexpected(RuntimeError::other("SDL error: " + sdl_error()));

  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return std::unexpected(RuntimeError::other(sdl_error()));
  EventPump event_pump = EventPump::held();

  return Platform{std::move(sdl), std::move(event_pump), std::move(video),
                  SdlCanvas(std::move(window), std::move(renderer))};
}

}  // namespace brjny
