// brjny's window on a private X server: what it shows over the opening, and how it ends.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "brjny_run.h"
#include "demo_pictures.h"
#include "x_display.h"

namespace brjny::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t window_width = 800, window_height = 600;
// JPEG loses a little in flat areas; a fade that has gone on for more than a few frames loses far more.
constexpr int tolerance = 16;

bool near(Rgb got, demo::Rgb want) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

std::string text(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Where the opening puts each picture: the distributor's and the publisher's centred, the other two at
// the window's top-left corner.
struct Placement {
  const demo::Picture& picture;
  std::uint32_t left, top;
};
const Placement distributor{demo::distributor, (window_width - demo::distributor.width) / 2,
                            (window_height - demo::distributor.height) / 2};
const Placement publisher{demo::publisher, (window_width - demo::publisher.width) / 2,
                          (window_height - demo::publisher.height) / 2};
const Placement developer{demo::developer, 0, 0};
const Placement title{demo::title, 0, 0};
const std::array<const Placement*, 4> opening = {&distributor, &publisher, &developer, &title};

struct Probe {
  std::uint32_t x, y;  // in the window
  demo::Rgb want;
};

// Points inside the picture's disc, band and background, and in the black margins around a picture
// smaller than the window.
std::vector<Probe> probes(const Placement& p) {
  const auto w = p.picture.width, h = p.picture.height;
  std::vector<Probe> out;
  for (auto [x, y] : {std::pair{w / 2, h / 2}, {w / 10, h / 2}, {w / 10, h / 6}, {w * 9 / 10, h * 5 / 6}}) {
    out.push_back({p.left + x, p.top + y, demo::colour_at(p.picture, x, y)});
  }
  constexpr demo::Rgb black{0, 0, 0};
  if (p.left > 0) {
    out.push_back({p.left / 2, window_height / 2, black});
    out.push_back({window_width - p.left / 2, window_height / 2, black});
  }
  if (p.top > 0) {
    out.push_back({window_width / 2, p.top / 2, black});
    out.push_back({window_width / 2, window_height - p.top / 2, black});
  }
  return out;
}

// Empty when the frame shows the picture at full opacity in its place, with black around it; otherwise
// what differs.
std::string mismatch(const Frame& frame, const Placement& p) {
  std::string out;
  for (const auto& probe : probes(p)) {
    const Rgb got = frame.at(probe.x, probe.y);
    if (!near(got, probe.want)) {
      out += " at (" + std::to_string(probe.x) + ", " + std::to_string(probe.y) + ") " + text(got) + " instead of " +
             text({probe.want.r, probe.want.g, probe.want.b});
    }
  }
  return out.empty() ? out : std::string(p.picture.file_name) + ":" + out;
}

// The opacity at which the frame shows the picture in its place over black, if it does: every probe has
// the picture's colour scaled by one common factor.
std::optional<double> opacity(const Frame& frame, const Placement& p) {
  const auto points = probes(p);
  double dot = 0, norm = 0;
  for (const auto& probe : points) {
    const Rgb got = frame.at(probe.x, probe.y);
    dot += got.r * probe.want.r + got.g * probe.want.g + got.b * probe.want.b;
    norm += probe.want.r * probe.want.r + probe.want.g * probe.want.g + probe.want.b * probe.want.b;
  }
  const double alpha = dot / norm;
  for (const auto& probe : points) {
    const Rgb got = frame.at(probe.x, probe.y);
    if (std::abs(got.r - alpha * probe.want.r) > tolerance || std::abs(got.g - alpha * probe.want.g) > tolerance ||
        std::abs(got.b - alpha * probe.want.b) > tolerance) {
      return std::nullopt;
    }
  }
  return alpha;
}

// Which picture of the opening the frame shows, at full opacity or in a fade, if any; a frame too dark
// to tell is none.
std::optional<std::size_t> recognise(const Frame& frame) {
  for (std::size_t i = 0; i < opening.size(); ++i) {
    if (const auto alpha = opacity(frame, *opening[i]); alpha && *alpha >= 0.2) return i;
  }
  return std::nullopt;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (demo_dir.empty()) GTEST_SKIP() << "no demo data (needs the i686 mingw-w64 toolchain)";
    ASSERT_TRUE(x_.ready()) << x_.error();
  }

  std::unique_ptr<Child> start(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--data-dir", demo_dir.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto env = headless();
    env.unset("SDL_VIDEODRIVER").set("DISPLAY", x_.name());
    // In the sanitizer build: SDL keeps its D-Bus connection for the life of the process and unloads
    // libraries whose globals still point at heap blocks, which LeakSanitizer then reports at exit as
    // leaks of a run that leaked nothing of its own. The runs without a window keep leak detection.
    const auto asan = env.get("ASAN_OPTIONS");
    env.set("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "detect_leaks=0");
    return std::make_unique<Child>(brjny(args, cwd_.path(), env));
  }

  // Polls for the program's window; gives nothing if the program ends or takes too long.
  std::optional<WindowInfo> wait_for_window(Child& child) {
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && child.running()) {
      if (auto window = x_.find_window("Brindlecove Journeys")) return window;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  // The first frame with anything drawn in it: the window shows only black (the root behind it) until
  // the program presents its first frame.
  std::optional<Frame> wait_for_first_frame(Child& child, const WindowInfo& window) {
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && child.running()) {
      if (auto frame = x_.grab(window)) {
        const Rgb centre = frame->at(window_width / 2, window_height / 2);
        if (centre.r + centre.g + centre.b > 3 * tolerance) return frame;
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }

  void expect_clean_end(Child& child) {
    const auto exit = child.wait_for(20s);
    ASSERT_TRUE(exit) << "still running";
    EXPECT_EQ(exit->signal, 0);
    EXPECT_EQ(exit->status, 0);
    EXPECT_EQ(child.err(), "");
    EXPECT_EQ(child.out(), "");
  }

  XServer x_;
  TempDir cwd_;
};

TEST_F(Window, PlaysTheOpeningAndHoldsTheTitleUntilTerminated) {
  auto child = start({});
  ASSERT_TRUE(child->started()) << child->start_error();
  const auto window = wait_for_window(*child);
  ASSERT_TRUE(window) << "no window; stderr: " << child->err();
  EXPECT_EQ(window->width, window_width);
  EXPECT_EQ(window->height, window_height);
  EXPECT_EQ(window->x, static_cast<int>(XServer::screen_width - window_width) / 2);
  EXPECT_EQ(window->y, static_cast<int>(XServer::screen_height - window_height) / 2);
  ASSERT_EQ(window->width * window->height, window_width * window_height);

  // The first frame is drawn at the opening's time zero, in the distributor's hold.
  const auto first = wait_for_first_frame(*child, *window);
  const auto first_at = Clock::now();
  ASSERT_TRUE(first) << "nothing drawn; stderr: " << child->err();
  EXPECT_EQ(mismatch(*first, distributor), "");

  // Every picture in turn, in its place, until the title stays. Fades count, so that a machine too busy
  // to show a short hold does not lose a picture.
  std::vector<std::size_t> seen = {0};
  while (Clock::now() < first_at + 14s) {
    ASSERT_TRUE(child->running()) << "ended early; stderr: " << child->err();
    if (const auto frame = x_.grab(*window)) {
      if (const auto shown = recognise(*frame); shown && *shown != seen.back()) seen.push_back(*shown);
    }
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3})) << "pictures in the order seen, 0 = distributor";

  const auto last = x_.grab(*window);
  ASSERT_TRUE(last);
  EXPECT_EQ(mismatch(*last, title), "");

  child->send(SIGTERM);
  expect_clean_end(*child);
}

TEST_F(Window, SkipSplashShowsTheTitleAtOnceAndClosingTheWindowEndsIt) {
  auto child = start({"--skip-splash"});
  ASSERT_TRUE(child->started()) << child->start_error();
  const auto window = wait_for_window(*child);
  ASSERT_TRUE(window) << "no window; stderr: " << child->err();
  ASSERT_EQ(window->width * window->height, window_width * window_height);
  const auto first = wait_for_first_frame(*child, *window);
  ASSERT_TRUE(first) << "nothing drawn; stderr: " << child->err();
  EXPECT_EQ(mismatch(*first, title), "");

  ASSERT_TRUE(x_.close_window(*window));
  expect_clean_end(*child);
}

}  // namespace
}  // namespace brjny::e2e
