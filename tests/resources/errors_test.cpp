/*
 * Checks the error types against fixed expectations: each factory's message(), its cause() chain,
 * kind() and surface payload. The first test is table-driven and traced by case name. In these
 * cases only io and image errors carry a cause, one level deep, whose message is the raw text
 * given to the factory. A move must keep that cause reachable.
 */
#include "resources/errors.h"

#include <gtest/gtest.h>

namespace brjny {
namespace {

struct Case {
  const char* what;
  // A reference to an error built earlier in the test, so every case must be used while those
  // locals are still alive.
  const Error& error;
  std::string message;
  const char* cause;  // null: no cause
};

TEST(Errors, MessagesAndCauses) {
  const ResourceError io = ResourceError::io("No such file or directory (os error 2)");
  const ResourceError pe = ResourceError::invalid_pe("missing MZ signature");
  const ResourceError oob = ResourceError::out_of_bounds();
  const RuntimeError image = RuntimeError::image("not a picture");
  const RuntimeError surface = RuntimeError::invalid_surface(16, 12);
  // The largest 64-bit value checks that the expected byte count is printed in full, with no
  // truncation or wrap.
  const RuntimeError big = RuntimeError::invalid_surface(18446744073709551615ull, 0);
  const RuntimeError other = RuntimeError::other("SDL error: no display\n  second line");
  // An empty text must give an empty message, not a default one.
  const RuntimeError empty = RuntimeError::other("");
  const Case cases[] = {
      {"io", io, "io error: No such file or directory (os error 2)", "No such file or directory (os error 2)"},
      {"invalid pe", pe, "invalid PE: missing MZ signature", nullptr},
      {"out of bounds", oob, "resource directory out of bounds", nullptr},
      {"image", image, "image decode error: not a picture", "not a picture"},
      {"invalid surface", surface, "invalid surface: expected 16 bytes, got 12", nullptr},
      {"invalid surface, full width", big, "invalid surface: expected 18446744073709551615 bytes, got 0", nullptr},
      {"other", other, "SDL error: no display\n  second line", nullptr},
      {"other, empty", empty, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.error.message(), c.message);
    if (c.cause == nullptr) {
      EXPECT_EQ(c.error.cause(), nullptr);
    } else {
      // ASSERT rather than EXPECT, so a null cause ends this case before the next line
      // dereferences it.
      ASSERT_NE(c.error.cause(), nullptr);
      EXPECT_EQ(c.error.cause()->message(), c.cause);
      EXPECT_EQ(c.error.cause()->cause(), nullptr);  // the chain below ends here
    }
  }
}

TEST(Errors, KindsAndPayloads) {
  EXPECT_EQ(ResourceError::io("x").kind(), ResourceError::Kind::Io);
  EXPECT_EQ(ResourceError::invalid_pe("x").kind(), ResourceError::Kind::InvalidPe);
  EXPECT_EQ(ResourceError::out_of_bounds().kind(), ResourceError::Kind::OutOfBounds);
  EXPECT_EQ(RuntimeError::image("x").kind(), RuntimeError::Kind::Image);
  EXPECT_EQ(RuntimeError::other("x").kind(), RuntimeError::Kind::Other);
  const RuntimeError s = RuntimeError::invalid_surface(16, 12);
  EXPECT_EQ(s.kind(), RuntimeError::Kind::InvalidSurface);
  EXPECT_EQ(s.expected(), 16u);
  EXPECT_EQ(s.got(), 12u);
}

TEST(Errors, CauseSurvivesAMove) {
  ResourceError moved = ResourceError::io("gone (os error 5)");
  // The cause is read only through the move target, after the source has been moved from.
  const ResourceError e = std::move(moved);
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->message(), "gone (os error 5)");
}

}  // namespace
}  // namespace brjny
