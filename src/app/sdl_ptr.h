#pragma once
// Owners for SDL objects and for SDL's own start-up, so that every way out releases them.
#include <SDL.h>

#include <memory>
#include <utility>

namespace brjny {

template <auto Fn>
struct SdlDeleter {
  void operator()(auto* p) const noexcept { Fn(p); }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_DestroyTexture>>;

// Keeps SDL, or one of its subsystems, started until released. Move-only.
template <void (*Release)()>
class SdlHold {
 public:
  static SdlHold held() {
    SdlHold hold;
    hold.held_ = true;
    return hold;
  }
  SdlHold() = default;
  SdlHold(SdlHold&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  SdlHold& operator=(SdlHold&& other) noexcept {
    if (this != &other) {
      reset();
      held_ = std::exchange(other.held_, false);
    }
    return *this;
  }
  ~SdlHold() { reset(); }

 private:
  void reset() noexcept {
    if (std::exchange(held_, false)) Release();
  }
  bool held_ = false;
};

void quit_sdl();
void quit_video();
void quit_events();

using SdlContext = SdlHold<quit_sdl>;
using VideoSubsystem = SdlHold<quit_video>;
using EventPump = SdlHold<quit_events>;

}  // namespace brjny
