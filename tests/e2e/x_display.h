// A private X server for the program's window, and what a test reads of that window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace brjny::e2e {

struct Rgb {
  std::uint8_t r, g, b;
};

// The pixels of a window, read back from the X server.
struct Frame {
  std::uint32_t width = 0, height = 0;
  std::vector<Rgb> pixels;  // rows top to bottom
  Rgb at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

struct WindowInfo {
  unsigned long id = 0;
  int x = 0, y = 0;  // top-left corner on the screen
  std::uint32_t width = 0, height = 0;
};

// Xvfb on the first free display number, with a black root window so that nothing but the program's
// own drawing shows up in a screenshot. Stopped by the destructor.
class XServer {
 public:
  // Held as void* so that Xlib's macros stay out of the tests.
  struct DisplayCloser {
    void operator()(void* display) const;
  };
  static constexpr std::uint32_t screen_width = 1024, screen_height = 768;

  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ready() const { return display_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }  // e.g. ":3", the value for DISPLAY

  // The viewable top-level window with this exact title, if there is one now.
  std::optional<WindowInfo> find_window(const std::string& title);
  std::optional<Frame> grab(const WindowInfo& window);
  // What a window manager sends when the user clicks the window's close button.
  bool close_window(const WindowInfo& window);

 private:
  std::unique_ptr<Child> xvfb_;
  std::string name_, error_;
  std::unique_ptr<void, DisplayCloser> display_;
};

}  // namespace brjny::e2e
