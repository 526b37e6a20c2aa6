#pragma once
// SDL's events turned into the program's own small input records.
#include <cstdint>
#include <optional>

#include "app/sdl_ptr.h"

namespace brjny {

enum class KeyClass : std::uint8_t { Escape = 0, Enter = 1, Space = 2, OtherKey = 3 };

struct InputEvent {
  enum class Kind : std::uint8_t { Quit = 0, KeyDown = 1, KeyUp = 2, MouseMotion = 3, MouseButton = 4, Unhandled = 5 };
  Kind kind = Kind::Unhandled;
  std::uint8_t key = 0;  // KeyDown, KeyUp: a KeyClass; MouseButton: 1, the left button
  std::int32_t x = 0, y = 0;  // MouseMotion, MouseButton: window pixels from the top left
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

KeyClass key_class(SDL_Keycode key);

// The next pending event, translated; nothing when none is pending. Never waits.
std::optional<InputEvent> poll_input_event(EventPump& event_pump);

}  // namespace brjny
