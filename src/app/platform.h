#pragma once
// SDL started, the program's one window with its renderer, and the event pump.
#include <cstdint>
#include <expected>
#include <string_view>

#include "app/canvas.h"
#include "app/sdl_ptr.h"
#include "resources/errors.h"

namespace brjny {

// Members are released last to first: the renderer, the window, the video subsystem, the events
// subsystem, then SDL itself.
struct Platform {
  SdlContext sdl;
  EventPump event_pump;
  VideoSubsystem video;
  SdlCanvas canvas;
};

// A failure releases whatever was already started, newest first, and gives RuntimeError Other.
std::expected<Platform, RuntimeError> init_platform(std::string_view title, std::uint32_t width, std::uint32_t height);

}  // namespace brjny
