/*
 * Checks fatal_report's text for a top message, a chain of causes and an optional call stack. It
 * also checks backtrace_enabled, which reads two environment switches, and the three FatalError
 * makers, which capture a call stack only when those switches allow it. ChainError builds chains
 * of any length for the numbering cases. SwitchesTest sets both variables within a test and
 * restores them when it ends.
 */
#include "app/fatal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/call_stack.h"
#include "support/host.h"

namespace brjny {
namespace {

// A chain of any length, for the report's numbering.
class ChainError final : public Error {
 public:
  // Owns its cause, so dropping the outermost error frees the whole chain.
  ChainError(std::string message, std::unique_ptr<ChainError> cause)
      : message_(std::move(message)), cause_(std::move(cause)) {}
  std::string message() const override { return message_; }
  const Error* cause() const override { return cause_.get(); }

 private:
  std::string message_;
  std::unique_ptr<ChainError> cause_;
};

std::unique_ptr<ChainError> chain(std::vector<std::string> messages) {
  std::unique_ptr<ChainError> error;
  // Builds from the last message back, so the first message ends up outermost: chain({"a", "b"})
  // is "a" caused by "b".
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) error = std::make_unique<ChainError>(*it, std::move(error));
  return error;
}

TEST(FatalReport, Rendering) {
  // An io error's chain has two levels, its own "io error:" text and the OS message beneath it, so
  // its report numbers two causes.
  const ResourceError io = ResourceError::io("No such file or directory (os error 2)");
  const ResourceError pe = ResourceError::invalid_pe("missing MZ signature");
  const TextError two_lines("first line\nsecond line");
  const auto numbered_two_lines = chain({"outer", "first line\nsecond line", "inner"});
  const auto eleven = chain({"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"});
  struct Case {
    const char* what;
    std::string message;
    const Error* cause;
    std::optional<std::string> stack;
    std::string report;
  };
  // A single cause is indented four spaces with no number. Two or more are numbered, right-aligned
  // in five columns such as "    0:" and "   10:", with a cause's later lines aligned under its
  // text.
  const Case cases[] = {
      {"no cause", "could not find Resource.dll; pass --resource-dll or --data-dir", nullptr, std::nullopt,
       "Error: could not find Resource.dll; pass --resource-dll or --data-dir\n"},
      {"one cause", "failed to open game/Resource.dll", &pe, std::nullopt,
       "Error: failed to open game/Resource.dll\n\nCaused by:\n    invalid PE: missing MZ signature\n"},
      {"two causes are numbered", "failed to open Resource.dll", &io, std::nullopt,
       "Error: failed to open Resource.dll\n\nCaused by:\n"
       "    0: io error: No such file or directory (os error 2)\n"
       "    1: No such file or directory (os error 2)\n"},
      {"a lone cause of two lines", "top", &two_lines, std::nullopt,
       "Error: top\n\nCaused by:\n    first line\n    second line\n"},
      {"a numbered cause of two lines", "top", numbered_two_lines.get(), std::nullopt,
       "Error: top\n\nCaused by:\n    0: outer\n    1: first line\n       second line\n    2: inner\n"},
      {"numbers keep five columns", "top", eleven.get(), std::nullopt,
       "Error: top\n\nCaused by:\n    0: c0\n    1: c1\n    2: c2\n    3: c3\n    4: c4\n    5: c5\n    6: c6\n"
       "    7: c7\n    8: c8\n    9: c9\n   10: c10\n"},
      {"an empty message", "", nullptr, std::nullopt, "Error: \n"},
      {"a top message of two lines is not indented", "a\nb", nullptr, std::nullopt, "Error: a\nb\n"},
      {"a call stack, trailing white space trimmed", "top", nullptr, "   0: main\n             at main.cpp:3\n \t\n\n",
       "Error: top\n\nStack backtrace:\n   0: main\n             at main.cpp:3\n"},
      {"a call stack that has its own heading", "top", nullptr, "stack backtrace:\n   0: main\n",
       "Error: top\n\nStack backtrace:\n   0: main\n"},
      {"causes and a call stack", "failed to open x", &pe, "   0: main",
       "Error: failed to open x\n\nCaused by:\n    invalid PE: missing MZ signature\n\nStack backtrace:\n   0: main\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's string outlives the call, so the view into it stays valid.
    std::optional<std::string_view> stack;
    if (c.stack) stack = *c.stack;
    EXPECT_EQ(fatal_report(c.message, c.cause, stack), c.report);
  }
}

// Sets the two switches for one test and puts back what was there.
class SwitchesTest : public ::testing::Test {
 protected:
  // nullopt leaves a variable unset.
  static void set_switches(std::optional<std::string_view> lib, std::optional<std::string_view> general) {
    test::set_env("BRJNY_LIB_BACKTRACE", lib);
    test::set_env("BRJNY_BACKTRACE", general);
  }

  // Saves both variables now and restores them when the fixture is destroyed at the end of each
  // test.
  test::SavedEnvironment saved_{"BRJNY_LIB_BACKTRACE", "BRJNY_BACKTRACE"};
};

TEST_F(SwitchesTest, TheEnvironmentIsReadLibraryFirst) {
  using S = std::optional<std::string>;
  struct Case {
    S lib, general;
    bool enabled;
  };
  // The library switch decides whenever it is set to valid text, and any value except exactly "0"
  // enables, even "00" or " 0". When it is unset or not text, the general switch decides the same
  // way; a general switch that is not text counts as off.
  const Case cases[] = {
      {S(), S(), false},
      {S(), S("1"), true},
      {S(), S("0"), false},
      {S("1"), S(), true},
      {S("0"), S("1"), false},
      {S("1"), S("0"), true},
      {S("full"), S(), true},
      {S("00"), S(), true},
      {S(" 0"), S(), true},
      {S("\xC3\xA9"), S("0"), true},
      {S(), S("\xE4\xB8\xAD"), true},
      {S(test::kNotText), S("1"), true},  // not text: as if unset, so the general switch decides
      {S(test::kNotText), S("0"), false},
      {S(), S(test::kNotText), false},
#ifndef _WIN32
      // Windows' C runtime removes a variable that is set to the empty text.
      {S(), S(""), true},  // set, and not "0"
      {S(""), S("0"), true},
      {S("\xff"), S("1"), true},
      {S("\xff"), S("0"), false},
      {S(), S("\xc3"), false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lib.value_or("<unset>") + " / " + c.general.value_or("<unset>"));
    set_switches(c.lib, c.general);
    EXPECT_EQ(backtrace_enabled(), c.enabled);
  }
}

// One error of each maker, and in `here` the call stack of the place where they are made. Not
// inlined, so that it has a frame of its own.
__attribute__((noinline)) std::vector<FatalError> make_all(std::string& here) {
  // The stack is captured in the same frame that makes the errors, so both stacks share the
  // callers above make_all.
  here = capture_call_stack();
  std::vector<FatalError> made;
  made.push_back(FatalError::library_not_found());
  made.push_back(FatalError::failed_to_open("Resource.dll", ResourceError::out_of_bounds()));
  made.push_back(FatalError::runtime(RuntimeError::other("SDL error: no display")));
  return made;
}

// Whether the error's call stack goes back to the test that made it: by name where frames have
// symbols. Windows frames are a module and an offset, so there the stack must end in the very
// frames that called make_all.
bool reaches_the_test(const std::string& stack, [[maybe_unused]] const std::string& here) {
#ifdef _WIN32
  // Cuts each line up to ": ", leaving the frame without its number.
  const auto places = [](const std::string& text) {  // the lines without their numbers
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::size_t start = std::min(text.find(": ", at) + 2, end);
      lines.push_back(text.substr(start, end - start));
      at = end + 1;
    }
    return lines;
  };
  const std::vector<std::string> made = places(stack);
  const std::vector<std::string> callers = places(here);  // make_all's own frame first
  // Drops the first frame of here, which is make_all itself. The error's stack must then end with
  // the remaining caller frames, of which there must be at least one.
  return callers.size() >= 2 && made.size() > callers.size() &&
         std::equal(callers.begin() + 1, callers.end(), made.end() - static_cast<std::ptrdiff_t>(callers.size() - 1));
#else
  // Frames carry symbols here, so finding this test's name is enough.
  return stack.find("EachMakerCapturesTheCallStackWhenEnabled") != std::string::npos;
#endif
}

TEST_F(SwitchesTest, EachMakerCapturesTheCallStackWhenEnabled) {
  std::string here;
  // Library switch on, general unset: every maker captures its stack, and the report gains a
  // backtrace section.
  set_switches("1", std::nullopt);
  for (const FatalError& error : make_all(here)) {
    SCOPED_TRACE(error.message());
    ASSERT_TRUE(error.call_stack());
    EXPECT_TRUE(reaches_the_test(*error.call_stack(), here)) << *error.call_stack() << "made at\n" << here;
    const std::string report = fatal_report(error);
    EXPECT_NE(report.find("\n\nStack backtrace:\n"), std::string::npos) << report;
  }

  // A library switch of "0" overrides a general "1", so no stack is captured or reported.
  set_switches("0", "1");
  for (const FatalError& error : make_all(here)) {
    SCOPED_TRACE(error.message());
    EXPECT_FALSE(error.call_stack());
    EXPECT_EQ(fatal_report(error).find("Stack backtrace"), std::string::npos);
  }
}

TEST_F(SwitchesTest, TheThreeMakers) {
  // Both switches are unset, so no stack is captured and reports can be compared exactly.
  set_switches(std::nullopt, std::nullopt);

  const FatalError not_found = FatalError::library_not_found();
  EXPECT_EQ(fatal_report(not_found), "Error: could not find Resource.dll; pass --resource-dll or --data-dir\n");

  const FatalError io = FatalError::failed_to_open("games/Resource.dll", ResourceError::io("gone (os error 2)"));
  EXPECT_EQ(fatal_report(io),
            "Error: failed to open games/Resource.dll\n\nCaused by:\n    0: io error: gone (os error 2)\n"
            "    1: gone (os error 2)\n");

  // The path is shown as text, as it was given; what is not text shows as U+FFFD.
  const std::string non_ascii = "C:\\Jeux \xC3\xA9t\xC3\xA9\\donn\xC3\xA9" "es \xE4\xB8\xAD\\Resource.dll";
  const std::string not_text = "D:/x/" + std::string(test::kNotText) + ".dll";
  const std::pair<std::string, std::string> paths[] = {
      {non_ascii, non_ascii},
      {not_text, "D:/x/" + std::string(test::kNotTextShown) + ".dll"},
  };
  for (const auto& [path, shown] : paths) {
    SCOPED_TRACE(shown);
    const FatalError error = FatalError::failed_to_open(test::path_of(path), ResourceError::invalid_pe("missing MZ signature"));
    EXPECT_EQ(fatal_report(error), "Error: failed to open " + shown + "\n\nCaused by:\n    invalid PE: missing MZ signature\n");
  }

  // A RuntimeError's own message goes on top; Other has nothing below it.
  const FatalError sdl = FatalError::runtime(RuntimeError::other("SDL error: no display"));
  // Other has no cause, so the report is its message alone.
  EXPECT_EQ(sdl.first_cause(), nullptr);
  EXPECT_EQ(fatal_report(sdl), "Error: SDL error: no display\n");
  const FatalError image = FatalError::runtime(RuntimeError::image("bad huffman table"));
  // An image error's own message wraps the decoder text, which also appears as its single cause.
  EXPECT_EQ(fatal_report(image), "Error: image decode error: bad huffman table\n\nCaused by:\n    bad huffman table\n");

  // The error survives being moved about with its chain intact.
  std::vector<FatalError> moved;
  moved.push_back(FatalError::failed_to_open("x", ResourceError::io("gone (os error 2)")));
  // reserve(16) reallocates unless capacity is already 16, moving the stored error to new storage.
  moved.reserve(16);
  EXPECT_EQ(fatal_report(moved.front()),
            "Error: failed to open x\n\nCaused by:\n    0: io error: gone (os error 2)\n    1: gone (os error 2)\n");
}

}  // namespace
}  // namespace brjny
