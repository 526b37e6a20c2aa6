#include "app/platform.h"

#include <string>

namespace brjny {
namespace {

std::string sdl_error() { return SDL_GetError(); }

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
