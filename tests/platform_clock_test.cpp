/*
 * Checks that two undriven readings do not run backwards and that a driven value replaces the
 * reading, even a lower one.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, DrivenValueOverridesTheSteadyClock) {
  Clock clock;
  const std::int32_t a = clock_hundredths(clock);
  const std::int32_t b = clock_hundredths(clock);
  EXPECT_GE(a, 0);
  EXPECT_GE(b, a);
  clock_drive(clock, 123456);
  EXPECT_EQ(clock_hundredths(clock), 123456);
  clock_drive(clock, 7);
  EXPECT_EQ(clock_hundredths(clock), 7);
}

}  // namespace
