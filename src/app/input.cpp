/*
 * Translates SDL's pending events, one per call, into InputEvent records. Keys are reduced to four
 * classes and only the left mouse button is reported. Quit, motion and those keys and button
 * become their own kinds; every other event, including unknown keys, becomes an Unhandled record,
 * so the caller keeps draining the queue until nothing is pending.
 */
#include "app/input.h"

namespace brjny {
namespace {

InputEvent key_event(InputEvent::Kind kind, SDL_Keycode key) {
  // An unknown key gives the default Unhandled event.
  if (key == SDLK_UNKNOWN) return {};
  return {.kind = kind, .key = static_cast<std::uint8_t>(key_class(key))};
}

InputEvent mouse_button(const SDL_MouseButtonEvent& button) {
  // Other buttons give Unhandled.
  if (button.button != SDL_BUTTON_LEFT) return {};
  return {.kind = InputEvent::Kind::MouseButton, .key = 1, .x = button.x, .y = button.y};
}

}  // namespace

KeyClass key_class(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return KeyClass::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyClass::Enter;
    case SDLK_SPACE: return KeyClass::Space;
    default: return KeyClass::OtherKey;
  }
}

std::optional<InputEvent> poll_input_event(EventPump& /*event_pump*/) {
  SDL_Event event;
  // SDL_PollEvent gives 1 when it removed an event; anything else means the queue is empty, and
  // the nullopt ends the caller's loop.
  if (SDL_PollEvent(&event) != 1) return std::nullopt;
  switch (event.type) {
    case SDL_QUIT: return InputEvent{.kind = InputEvent::Kind::Quit};
    case SDL_KEYDOWN: return key_event(InputEvent::Kind::KeyDown, event.key.keysym.sym);
    case SDL_KEYUP: return key_event(InputEvent::Kind::KeyUp, event.key.keysym.sym);
    case SDL_MOUSEMOTION: return InputEvent{.kind = InputEvent::Kind::MouseMotion, .x = event.motion.x, .y = event.motion.y};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return mouse_button(event.button);
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
      // SDL hands the dropped name over to whoever takes the event.
      SDL_free(event.drop.file);
      return InputEvent{};
    default: return InputEvent{};
  }
}

}  // namespace brjny
