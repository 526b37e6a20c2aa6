/*
 * Checks how poll_input_event turns SDL events into InputEvent values and how key_class sorts key
 * codes. The fixture starts a real Platform, drains whatever SDL queued about the new window, and
 * gives each test an empty queue. Each test then pushes hand-built SDL_Events with SDL_PushEvent
 * and polls them back one at a time. The event builders fill in fields the translation must
 * ignore, such as scancode, xrel, clicks and the mouse id, so each expected InputEvent shows which
 * fields are carried over. One test counts SDL's allocations to check that the file name a drop
 * event carries is freed.
 */
#include "app/input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/platform.h"
#include "sdl_spy.h"

namespace brjny {
namespace {

using Kind = InputEvent::Kind;

// Sets the pressed or released state to match the type, so every key event is self-consistent and
// only sym, mod and repeat vary between cases.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = SDL_SCANCODE_A;  // ignored: only the key code counts
  event.key.keysym.mod = mod;
  event.key.repeat = repeat;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

// The relative motion of 99 and the held left button are filled in so the MouseMotion cases show
// that only x and y reach the InputEvent.
SDL_Event motion(Sint32 x, Sint32 y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.xrel = 99;
  event.motion.state = SDL_BUTTON_LMASK;
  return event;
}

// Two clicks and a chosen mouse id are set here, while the expected events keep only the button
// number and position, so a touch-generated press must translate like a real one.
SDL_Event button(Uint32 type, Uint8 which, Sint32 x, Sint32 y, Uint32 mouse = 0) {
  SDL_Event event{};
  event.type = type;
  event.button.button = which;
  event.button.which = mouse;
  event.button.clicks = 2;
  event.button.x = x;
  event.button.y = y;
  return event;
}

SDL_Event of_type(Uint32 type) {
  SDL_Event event{};
  event.type = type;
  return event;
}

// The key is stored as the KeyClass value narrowed to uint8, which is the same encoding the
// translated events are compared with.
InputEvent key_down(KeyClass k) { return {.kind = Kind::KeyDown, .key = static_cast<std::uint8_t>(k)}; }
InputEvent key_up(KeyClass k) { return {.kind = Kind::KeyUp, .key = static_cast<std::uint8_t>(k)}; }
constexpr InputEvent kUnhandled{.kind = Kind::Unhandled};

class InputTest : public ::testing::Test {
 protected:
  // The spy is reset first so that a forced failure or leftover counter from an earlier test
  // cannot break start-up here.
  void SetUp() override {
    spy::sdl_spy().reset();
    std::expected<Platform, RuntimeError> started = init_platform("Brindlecove Journeys", 800, 600);
    ASSERT_TRUE(started) << started.error().message();
    // Held in an optional so TearDown can release the platform at a chosen point.
    platform_.emplace(std::move(*started));
    // What SDL queued about the new window is not part of these tests.
    while (poll_input_event(platform_->event_pump)) {
    }
  }
  void TearDown() override { platform_.reset(); }

  std::optional<InputEvent> poll() { return poll_input_event(platform_->event_pump); }
  void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  std::optional<Platform> platform_;
};

TEST_F(InputTest, EventsAreTranslatedOneByOne) {
  struct Case {
    const char* what;
    SDL_Event event;
    InputEvent translated;
  };
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  const Case cases[] = {
      {"quit", of_type(SDL_QUIT), {.kind = Kind::Quit}},
      {"escape", key(SDL_KEYDOWN, SDLK_ESCAPE), key_down(KeyClass::Escape)},
      {"escape with shift", key(SDL_KEYDOWN, SDLK_ESCAPE, KMOD_LSHIFT), key_down(KeyClass::Escape)},
      {"return", key(SDL_KEYDOWN, SDLK_RETURN), key_down(KeyClass::Enter)},
      {"keypad enter", key(SDL_KEYUP, SDLK_KP_ENTER), key_up(KeyClass::Enter)},
      {"space pressed", key(SDL_KEYDOWN, SDLK_SPACE), key_down(KeyClass::Space)},
      {"space repeated", key(SDL_KEYDOWN, SDLK_SPACE, KMOD_NONE, 1), key_down(KeyClass::Space)},
      {"space released", key(SDL_KEYUP, SDLK_SPACE), key_up(KeyClass::Space)},
      {"a letter", key(SDL_KEYDOWN, SDLK_a), key_down(KeyClass::OtherKey)},
      {"an arrow", key(SDL_KEYUP, SDLK_UP), key_up(KeyClass::OtherKey)},
      {"shift", key(SDL_KEYDOWN, SDLK_LSHIFT), key_down(KeyClass::OtherKey)},
      {"unknown key down", key(SDL_KEYDOWN, SDLK_UNKNOWN), kUnhandled},
      {"unknown key up", key(SDL_KEYUP, SDLK_UNKNOWN), kUnhandled},
      {"motion", motion(-5, 700), {.kind = Kind::MouseMotion, .x = -5, .y = 700}},
      {"left press", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), {.kind = Kind::MouseButton, .key = 1, .x = 10, .y = 20}},
      {"left release", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21), {.kind = Kind::MouseButton, .key = 1, .x = 11, .y = 21}},
      {"left press from touch", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4, SDL_TOUCH_MOUSEID),
       {.kind = Kind::MouseButton, .key = 1, .x = 3, .y = 4}},
      {"right press", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1), kUnhandled},
      {"middle release", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 1), kUnhandled},
      {"wheel", of_type(SDL_MOUSEWHEEL), kUnhandled},
      {"text input", of_type(SDL_TEXTINPUT), kUnhandled},
      {"window event", of_type(SDL_WINDOWEVENT), kUnhandled},
      {"keymap change", of_type(SDL_KEYMAPCHANGED), kUnhandled},
      {"drop begin", of_type(SDL_DROPBEGIN), kUnhandled},
      {"user event", user, kUnhandled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    push(c.event);
    const std::optional<InputEvent> got = poll();
    ASSERT_TRUE(got);
    // Kinds are compared as ints so that gtest can print them if they differ.
    EXPECT_EQ(static_cast<int>(got->kind), static_cast<int>(c.translated.kind));
    // For Unhandled and Quit the table gives only the kind, so the other fields are not compared.
    if (c.translated.kind != Kind::Unhandled && c.translated.kind != Kind::Quit) {
      EXPECT_EQ(*got, c.translated);
    }
    // Each SDL event must yield exactly one InputEvent, with nothing left over.
    EXPECT_FALSE(poll());
  }
}

// An empty queue gives nullopt every time, without blocking, and a later push is still picked up.
TEST_F(InputTest, AnEmptyQueueGivesNothingUntilAnEventArrives) {
  EXPECT_FALSE(poll());
  EXPECT_FALSE(poll());
  push(of_type(SDL_QUIT));
  const std::optional<InputEvent> got = poll();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, Kind::Quit);
  EXPECT_FALSE(poll());
}

TEST_F(InputTest, DroppedNamesAreReleased) {
  // One event through the queue first, so that its entries are kept for reuse and the count
  // below moves only with the dropped names.
  push(of_type(SDL_USEREVENT));
  ASSERT_TRUE(poll());
  ASSERT_FALSE(poll());
  // Both drop types carry their text in drop.file.
  for (const Uint32 type : {Uint32{SDL_DROPFILE}, Uint32{SDL_DROPTEXT}}) {
    SCOPED_TRACE(type);
    // The spy allocates one string with SDL_strdup, so the count goes from before to before + 1;
    // polling the event must free it and bring the count back to before.
    const int before = SDL_GetNumAllocations();
    SDL_Event event = of_type(type);
    event.drop.file = SDL_strdup("/home/someone/picture.jpg");
    push(event);
    const std::optional<InputEvent> got = poll();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, Kind::Unhandled);
    EXPECT_FALSE(poll());
    EXPECT_EQ(SDL_GetNumAllocations(), before);
  }
}

// SDLK_RETURN2 shows that only SDLK_RETURN and SDLK_KP_ENTER count as Enter.
TEST(KeyClass, OnlyTheKeyCodeDecides) {
  EXPECT_EQ(key_class(SDLK_ESCAPE), KeyClass::Escape);
  EXPECT_EQ(key_class(SDLK_RETURN), KeyClass::Enter);
  EXPECT_EQ(key_class(SDLK_KP_ENTER), KeyClass::Enter);
  EXPECT_EQ(key_class(SDLK_SPACE), KeyClass::Space);
  EXPECT_EQ(key_class(SDLK_RETURN2), KeyClass::OtherKey);
  EXPECT_EQ(key_class(SDLK_F1), KeyClass::OtherKey);
}

}  // namespace
}  // namespace brjny
