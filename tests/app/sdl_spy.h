#pragma once
// Watches and steers the SDL calls that brjny_app makes. The app test executable is linked with
// --wrap for each of these functions, so calls from the library land in sdl_spy.cpp first.
#include <string>
#include <string_view>
#include <vector>

namespace brjny::spy {

struct SdlSpy {
  std::vector<std::string> calls;          // every watched call, with its telling arguments
  std::string fail;                        // a call (name, or name with arguments) made to fail
  std::string error_text = "refused by the test";  // SDL's error text for that failure
  std::string video_driver;                // the driver name SDL_GetCurrentVideoDriver gives, when not
                                           // empty; SDL itself keeps the driver it runs
  int quit_after_presents = -1;            // push SDL_QUIT once this many frames were presented
  int presents = 0;

  void reset() { *this = SdlSpy{}; }
  // The calls whose names begin with one of the prefixes, in order.
  std::vector<std::string> only(std::initializer_list<std::string_view> prefixes) const;
};

SdlSpy& sdl_spy();

}  // namespace brjny::spy
