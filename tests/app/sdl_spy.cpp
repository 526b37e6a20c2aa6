/*
 * Stands in front of the SDL functions the app uses so that tests can see and steer them. Each
 * __wrap_ function turns its call and arguments into a text such as "SDL_InitSubSystem(VIDEO)" and
 * records it in one shared SdlSpy. Unless the test has told the spy to fail that call, the wrapper
 * then forwards to the matching __real_ function. A forced failure returns SDL's failure value
 * with the spy's error text set. The spy can also report a chosen video driver name and push a
 * quit event after a set number of presents. Tests reset the spy before relying on its state.
 */
#include "sdl_spy.h"

#include <SDL.h>
#include <stdlib.h>

#include <string>

namespace brjny::spy {
namespace {

// SDL for real, without a display: a window in memory and the software renderer.
const bool kHeadless = [] {
  // Runs during static initialisation, before any test starts SDL, and overwrites any value
  // already set.
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
  return true;
}();

// Only a single exact flag is named. Combined flags, and 0 as SDL_Init receives it, print as
// decimal numbers.
std::string subsystem(Uint32 flags) {
  if (flags == SDL_INIT_VIDEO) return "VIDEO";
  if (flags == SDL_INIT_EVENTS) return "EVENTS";
  return std::to_string(flags);
}

std::string join(std::initializer_list<std::string> parts) {
  std::string text;
  // A comma is added only once the text is non-empty, so an empty first part vanishes: join({"",
  // "a"}) is "a", while join({"a", "", "b"}) is "a,,b".
  for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

// Notes the call; true when the test made this call fail, SDL's error text then being set.
bool note(const std::string& name, const std::string& args = {}) {
  SdlSpy& spy = sdl_spy();
  // The call is recorded before the failure check, so failed calls still show up in the log.
  const std::string call = args.empty() ? name : name + "(" + args + ")";
  spy.calls.push_back(call);
  // fail may hold either the bare name, which fails every call of that function, or the full text
  // with arguments. For example, "SDL_InitSubSystem(EVENTS)" fails the EVENTS call but lets the
  // VIDEO call through.
  if (spy.fail != name && spy.fail != call) return false;
  SDL_SetError("%s", spy.error_text.c_str());
  return true;
}

}  // namespace

// A function-local static, so the whole test binary shares one spy.
SdlSpy& sdl_spy() {
  static SdlSpy spy;
  return spy;
}

// Keeps the log order, and a call is kept at most once even when several prefixes match it.
std::vector<std::string> SdlSpy::only(std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& call : calls) {
    for (std::string_view prefix : prefixes) {
      if (call.starts_with(prefix)) {
        kept.push_back(call);
        break;
      }
    }
  }
  return kept;
}

}  // namespace brjny::spy

using brjny::spy::join;
using brjny::spy::note;
using brjny::spy::subsystem;
using brjny::spy::sdl_spy;

extern "C" {

int __real_SDL_Init(Uint32);
int __real_SDL_InitSubSystem(Uint32);
void __real_SDL_QuitSubSystem(Uint32);
void __real_SDL_Quit(void);
const char* __real_SDL_GetCurrentVideoDriver(void);
SDL_Window* __real_SDL_CreateWindow(const char*, int, int, int, int, Uint32);
void __real_SDL_DestroyWindow(SDL_Window*);
SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window*, int, Uint32);
void __real_SDL_DestroyRenderer(SDL_Renderer*);
SDL_Texture* __real_SDL_CreateTexture(SDL_Renderer*, Uint32, int, int, int);
int __real_SDL_UpdateTexture(SDL_Texture*, const SDL_Rect*, const void*, int);
int __real_SDL_SetTextureBlendMode(SDL_Texture*, SDL_BlendMode);
int __real_SDL_SetTextureAlphaMod(SDL_Texture*, Uint8);
void __real_SDL_DestroyTexture(SDL_Texture*);
int __real_SDL_SetRenderDrawColor(SDL_Renderer*, Uint8, Uint8, Uint8, Uint8);
int __real_SDL_RenderClear(SDL_Renderer*);
int __real_SDL_RenderCopy(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
void __real_SDL_RenderPresent(SDL_Renderer*);
int __real_SDL_PollEvent(SDL_Event*);

// A forced failure returns -1 without reaching SDL, so nothing is initialised that would need
// undoing.
int __wrap_SDL_Init(Uint32 flags) { return note("SDL_Init", std::to_string(flags)) ? -1 : __real_SDL_Init(flags); }

int __wrap_SDL_InitSubSystem(Uint32 flags) {
  return note("SDL_InitSubSystem", subsystem(flags)) ? -1 : __real_SDL_InitSubSystem(flags);
}

void __wrap_SDL_QuitSubSystem(Uint32 flags) {
  // note's result is dropped here and in the other void wrappers, so naming them in fail only sets
  // SDL's error text; the real call still runs.
  note("SDL_QuitSubSystem", subsystem(flags));
  __real_SDL_QuitSubSystem(flags);
}

void __wrap_SDL_Quit(void) {
  note("SDL_Quit");
  __real_SDL_Quit();
}

const char* __wrap_SDL_GetCurrentVideoDriver(void) {
  // A forced failure returns null. Otherwise a non-empty video_driver replaces the real name, and
  // the returned pointer refers to the spy's string, so it stays valid only while that string is
  // unchanged.
  if (note("SDL_GetCurrentVideoDriver")) return nullptr;
  const std::string& steered = sdl_spy().video_driver;
  return steered.empty() ? __real_SDL_GetCurrentVideoDriver() : steered.c_str();
}

SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  // The centred position constant is written as "centered", and any other position as its number.
  const auto position = [](int p) { return p == SDL_WINDOWPOS_CENTERED ? std::string("centered") : std::to_string(p); };
  if (note("SDL_CreateWindow", join({title, position(x), position(y), std::to_string(w), std::to_string(h),
                                     std::to_string(flags)}))) {
    return nullptr;
  }
  return __real_SDL_CreateWindow(title, x, y, w, h, flags);
}

void __wrap_SDL_DestroyWindow(SDL_Window* window) {
  note("SDL_DestroyWindow");
  __real_SDL_DestroyWindow(window);
}

SDL_Renderer* __wrap_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
  if (note("SDL_CreateRenderer", join({std::to_string(index), std::to_string(flags)}))) return nullptr;
  return __real_SDL_CreateRenderer(window, index, flags);
}

void __wrap_SDL_DestroyRenderer(SDL_Renderer* renderer) {
  note("SDL_DestroyRenderer");
  __real_SDL_DestroyRenderer(renderer);
}

SDL_Texture* __wrap_SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
  // Only the format and access values these tests use are named; any other value prints as a
  // number.
  const std::string format_name = format == SDL_PIXELFORMAT_ABGR8888 ? "ABGR8888" : std::to_string(format);
  const std::string access_name = access == SDL_TEXTUREACCESS_STREAMING ? "STREAMING" : std::to_string(access);
  if (note("SDL_CreateTexture", join({format_name, access_name, std::to_string(w), std::to_string(h)}))) {
    return nullptr;
  }
  return __real_SDL_CreateTexture(renderer, format, access, w, h);
}

int __wrap_SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  // Only whether a rectangle was given is recorded, not its contents.
  if (note("SDL_UpdateTexture", join({rect == nullptr ? "whole" : "part", std::to_string(pitch)}))) return -1;
  return __real_SDL_UpdateTexture(texture, rect, pixels, pitch);
}

int __wrap_SDL_SetTextureBlendMode(SDL_Texture* texture, SDL_BlendMode mode) {
  if (note("SDL_SetTextureBlendMode", mode == SDL_BLENDMODE_BLEND ? "BLEND" : std::to_string(mode))) return -1;
  return __real_SDL_SetTextureBlendMode(texture, mode);
}

int __wrap_SDL_SetTextureAlphaMod(SDL_Texture* texture, Uint8 alpha) {
  if (note("SDL_SetTextureAlphaMod", std::to_string(alpha))) return -1;
  return __real_SDL_SetTextureAlphaMod(texture, alpha);
}

void __wrap_SDL_DestroyTexture(SDL_Texture* texture) {
  note("SDL_DestroyTexture");
  __real_SDL_DestroyTexture(texture);
}

int __wrap_SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  if (note("SDL_SetRenderDrawColor", join({std::to_string(r), std::to_string(g), std::to_string(b), std::to_string(a)}))) {
    return -1;
  }
  return __real_SDL_SetRenderDrawColor(renderer, r, g, b, a);
}

int __wrap_SDL_RenderClear(SDL_Renderer* renderer) { return note("SDL_RenderClear") ? -1 : __real_SDL_RenderClear(renderer); }

int __wrap_SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source, const SDL_Rect* dest) {
  // A null destination is recorded as "whole window"; otherwise its x, y, w and h are recorded.
  const std::string where = dest == nullptr ? "whole window"
                                            : join({std::to_string(dest->x), std::to_string(dest->y),
                                                    std::to_string(dest->w), std::to_string(dest->h)});
  if (note("SDL_RenderCopy", join({source == nullptr ? "whole texture" : "part", where}))) return -1;
  return __real_SDL_RenderCopy(renderer, texture, source, dest);
}

void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
  note("SDL_RenderPresent");
  __real_SDL_RenderPresent(renderer);
  auto& spy = sdl_spy();
  // The count rises only after the real present. The quit event is pushed when the count equals
  // quit_after_presents exactly, so it is pushed once.
  if (++spy.presents == spy.quit_after_presents) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
}

int __wrap_SDL_PollEvent(SDL_Event* event) {
  // Polling is recorded but never failed, whatever fail holds, because the returned value is not
  // checked.
  note("SDL_PollEvent");
  return __real_SDL_PollEvent(event);
}

}  // extern "C"
