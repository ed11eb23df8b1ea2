// The one float-to-integer conversion: toward zero, and at the edges of the int32 range what a
// caller that checks and a caller that saturates each get.
#include "core/truncate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(Truncate, TowardZeroAndAtTheEdgesOfTheRange) {
  struct Case {
    float value;
    bool fits;
    std::int32_t saturated;  // also the checked result where it fits
  };
  const Case cases[] = {
      {0.0f, true, 0},
      {-0.0f, true, 0},
      {1.999f, true, 1},
      {-1.999f, true, -1},
      {-0.25f, true, 0},
      {2147483520.0f, true, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, true, kMin},       // -2^31 itself is an int32
      {2147483648.0f, false, kMax},       // 2^31 is not
      {-2147483904.0f, false, kMin},      // the next float below -2^31
      {3.0e38f, false, kMax},
      {kInfinity, false, kMax},
      {-kInfinity, false, kMin},
      {kNaN, false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t out = 12345;
    EXPECT_EQ(truncate_checked(c.value, out), c.fits) << c.value;
    EXPECT_EQ(out, c.fits ? c.saturated : 12345) << c.value;
    EXPECT_EQ(truncate_to_int32(c.value), c.saturated) << c.value;
  }
}

}  // namespace
