#include "os/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace brjny::os {
namespace {

// Each draw is new: a source that gave nothing, or the same bytes again, would make the hash key
// of every process the same.
TEST(SystemRandom, EachDrawIsNew) {
  std::array<std::uint8_t, 32> first{}, second{};
  ASSERT_TRUE(system_random(first));
  ASSERT_TRUE(system_random(second));
  EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace brjny::os
