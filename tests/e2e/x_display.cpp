/*
 * Starts Xvfb as a child that reports its display number through a pipe, connects to it, and then
 * answers a test's questions about the program's window. find_window walks the window tree from
 * the root for a viewable window with the given title, grab copies a window's pixels into a Frame
 * of 8-bit channels, and close_window sends the close request a window manager would. Every query
 * goes through the one connection in display_, and each gives nothing or false when that
 * connection did not open. The destructor closes the connection before it stops Xvfb.
 */
#include "x_display.h"

#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace brjny::e2e {

namespace {

// Windows come and go while a test looks at them; a request on one that has just gone is not a failure.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Gives back the Xlib type that the header keeps as void*.
Display* as_display(const std::unique_ptr<void, XServer::DisplayCloser>& p) {
  return static_cast<Display*>(p.get());
}

// Xvfb writes its display number followed by a line feed once it accepts connections.
std::optional<std::string> read_display_number(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Reads accumulate until a line feed arrives, since the number may come in pieces; the deadline
  // bounds the whole wait, not each poll.
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    // A signal that interrupts poll only retries, with whatever time is still left.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[16];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of file means Xvfb closed the pipe, for instance by exiting, without finishing the line.
    if (n <= 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Anything after the first line feed is dropped, so "3\n" gives "3".
  return text.substr(0, text.find('\n'));
}

// Only a property of 8-bit format becomes text, with count as its length in bytes; any other
// format gives nothing, though its data is still freed. An absent property leaves data null and
// gives nothing.
std::optional<std::string> property_text(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (format == 8) text.emplace(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return text;
}

bool has_title(Display* display, Window window, const std::string& title) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  // Either the UTF-8 _NET_WM_NAME or the older WM_NAME may carry the title; a byte-exact match on
  // either counts.
  return property_text(display, window, net_wm_name) == title || property_text(display, window, XA_WM_NAME) == title;
}

// Depth first: a viewable child with the title is taken without looking inside it; any other child
// has its own subtree searched. The loop stops at the first match, and a window that vanished
// mid-walk fails XQueryTree and only ends that branch.
std::optional<Window> search(Display* display, Window parent, const std::string& title) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        has_title(display, children[i], title)) {
      found = children[i];
    } else {
      found = search(display, children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Shifts the masked bits down and scales them to 0..255: for mask 0xF800, value 31 of top 31 gives
// 255 and value 16 gives 16 * 255 / 31 = 131. A zero mask gives 0.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
  const unsigned long top = mask >> std::countr_zero(mask);
  return static_cast<std::uint8_t>(value * 255 / top);
}

}  // namespace

void XServer::DisplayCloser::operator()(void* display) const { XCloseDisplay(static_cast<Display*>(display)); }

XServer::XServer() {
  int ready_pipe[2];
  // Both ends close on exec; only the write end is then kept open in Xvfb through inherit_fd,
  // under the same number that -displayfd names.
  if (pipe2(ready_pipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  Spawn spawn;
  spawn.argv = {find_program("Xvfb"),
                "-displayfd",
                std::to_string(ready_pipe[1]),
                "-screen",
                "0",
                std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24",
                "-br",
                "-nolisten",
                "tcp"};
  spawn.inherit_fd = ready_pipe[1];
  xvfb_ = std::make_unique<Child>(spawn);
  // Without the parent's copy of the write end, an Xvfb that exits before writing gives end of
  // file at once rather than a wait for the full timeout.
  close(ready_pipe[1]);
  if (!xvfb_->started()) {
    close(ready_pipe[0]);
    error_ = xvfb_->start_error();
    return;
  }
  const auto number = read_display_number(ready_pipe[0], std::chrono::seconds(20));
  close(ready_pipe[0]);
  if (!number) {
    error_ = "Xvfb did not start: " + xvfb_->err();
    return;
  }
  name_ = ":" + *number;
  // Installed before connecting, so that an error on a window that has just gone does not go
  // through Xlib's default handler, which ends the process.
  XSetErrorHandler(ignore_x_error);
  display_.reset(XOpenDisplay(name_.c_str()));
  if (!display_) error_ = "cannot connect to Xvfb on " + name_;
}

XServer::~XServer() {
  // The connection closes first, while the server it talks to still runs; an Xvfb that outlasts
  // the five seconds is left to Child's destructor to kill.
  display_.reset();
  if (xvfb_ && xvfb_->running()) {
    xvfb_->send(SIGTERM);
    xvfb_->wait_for(std::chrono::seconds(5));
  }
}

std::optional<WindowInfo> XServer::find_window(const std::string& title) {
  Display* display = as_display(display_);
  if (display == nullptr) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  const auto window = search(display, root, title);
  if (!window) return std::nullopt;
  XWindowAttributes attributes{};
  Window child = 0;
  WindowInfo info;
  if (XGetWindowAttributes(display, *window, &attributes) == 0 ||
      XTranslateCoordinates(display, *window, root, 0, 0, &info.x, &info.y, &child) == 0) {
    return std::nullopt;
  }
  info.id = *window;
  info.width = static_cast<std::uint32_t>(attributes.width);
  info.height = static_cast<std::uint32_t>(attributes.height);
  return info;
}

std::optional<Frame> XServer::grab(const WindowInfo& window) {
  Display* display = as_display(display_);
  if (display == nullptr) return std::nullopt;
  // Asks for the size recorded in window; a window that has gone or no longer covers that area
  // makes XGetImage give null, hence nothing.
  XImage* image = XGetImage(display, window.id, 0, 0, window.width, window.height, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Frame frame;
  frame.width = window.width;
  frame.height = window.height;
  frame.pixels.reserve(std::size_t{window.width} * window.height);
  // The usual 32-bit little-endian layout is read directly: a tenth of the time of XGetPixel, which
  // matters when the test polls for frames on a busy machine.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (std::uint32_t y = 0; y < window.height; ++y) {
    // Rows lie bytes_per_line apart, which can exceed width * 4 by padding.
    const auto* row = reinterpret_cast<const unsigned char*>(image->data) + std::size_t{y} * image->bytes_per_line;
    for (std::uint32_t x = 0; x < window.width; ++x) {
      const unsigned char* p = row + std::size_t{x} * 4;
      // Bytes are assembled least significant first into the same value XGetPixel would give, so
      // the masks below apply to both paths alike.
      const unsigned long pixel =
          direct ? p[0] | static_cast<unsigned long>(p[1]) << 8 | static_cast<unsigned long>(p[2]) << 16 |
                       static_cast<unsigned long>(p[3]) << 24
                 : XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      frame.pixels.push_back(
          {channel(pixel, image->red_mask), channel(pixel, image->green_mask), channel(pixel, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return frame;
}

bool XServer::close_window(const WindowInfo& window) {
  Display* display = as_display(display_);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // An empty event mask delivers the message to the client that created the window. The result
  // says only that Xlib took the event, not that the program acted on it.
  const bool sent = XSendEvent(display, window.id, False, NoEventMask, &event) != 0;
  // Flushed so the message leaves before the test starts waiting for the program to end.
  XFlush(display);
  return sent;
}

}  // namespace brjny::e2e
