/*
 * Checks how a packed music position and timer become a clock, and how a cue list steps against
 * that clock. The cue tests build their clocks through sync_read, so thresholds are compared with
 * the converted sync_row and not the raw row. A cue list carries its order and cursor from one
 * poll to the next, so the order of the polls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/sync.h"

namespace {

// ---- the music clock -------------------------------------------------------------------------

std::uint16_t position_of(int order, int row) {
  // The order fills the high byte and the row the low byte, so both must stay within 0 to 255;
  // order 3, row 16 gives 0x0310.
  return static_cast<std::uint16_t>(order << 8 | row);
}

TEST(SyncRead, RowThresholdsAndOrder) {
  struct Case {
    int order, row;
    int sync_row;
  };
  // The expected values follow row + row / 16 in whole numbers: row 38 gives 38 + 2 = 40, and row
  // 255 gives 255 + 15 = 270, which wraps to 14.
  const Case cases[] = {
      {0, 0, 0},    {3, 15, 15},   {3, 16, 17},    {5, 21, 22},  {5, 31, 32},
      {9, 38, 40},  {9, 46, 48},   {12, 51, 54},   {17, 49, 52}, {17, 50, 53},
      {17, 63, 66}, {200, 63, 66}, {255, 255, 14},  // the sum keeps only 8 bits
  };
  for (const Case& c : cases) {
    MusicClock clock;
    sync_read(clock, position_of(c.order, c.row), 0);
    EXPECT_EQ(clock.order, c.order) << "order " << c.order << " row " << c.row;
    EXPECT_EQ(clock.sync_row, c.sync_row) << "order " << c.order << " row " << c.row;
  }
}

TEST(SyncRead, TimerBecomesSeconds) {
  struct Case {
    std::uint32_t timer;
    std::int32_t ticks;
    float seconds;
  };
  const Case cases[] = {
      {0, 0, 0.0f},
      {65536, 65536, 1.0f},
      {3 * 65536 + 32768, 3 * 65536 + 32768, 3.5f},
      {1, 1, 1.52587890625e-05f},
      {0x80000000u, INT32_MIN, -32768.0f},  // ticks are signed 32 bits
  };
  for (const Case& c : cases) {
    MusicClock clock;
    sync_read(clock, position_of(1, 2), c.timer);
    EXPECT_EQ(clock.ticks, c.ticks) << c.timer;
    // Exact comparison works because the divisor 65536 is a power of two and these tick counts fit
    // a float without rounding.
    EXPECT_EQ(clock.seconds, c.seconds) << c.timer;
  }
}

// ---- cue lists -------------------------------------------------------------------------------

MusicClock clock_at(int order, int row) {
  MusicClock clock;
  sync_read(clock, position_of(order, row), 0);
  return clock;
}

TEST(CuePoll, FirstPollInANewOrderOnlyRearms) {
  CueList list = kCueListInitial;
  const MusicClock clock = clock_at(11, 0);
  EXPECT_FALSE(cue_poll(list, clock));  // re-arms for order 11 even though threshold 0 is met
  EXPECT_EQ(list.order, 11);
  EXPECT_EQ(list.cursor, 0);
  EXPECT_TRUE(cue_poll(list, clock));
  EXPECT_FALSE(cue_poll(list, clock));  // the next threshold, 8, lies ahead
  EXPECT_EQ(list.cursor, 1);
}

TEST(CuePoll, OneStepPerCallThenTheEndHoldsUntilTheOrderChanges) {
  CueList list = kCueListInitial;
  // Presetting the order keeps the first poll from being spent on re-arming, so all eight polls
  // below can step.
  list.order = 12;
  const MusicClock late = clock_at(12, 60);  // past every threshold
  for (int step = 0; step < 8; ++step) EXPECT_TRUE(cue_poll(list, late)) << step;
  EXPECT_EQ(list.cursor, 8);
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(cue_poll(list, late));
  EXPECT_EQ(list.cursor, 8);

  const MusicClock next = clock_at(13, 0);
  EXPECT_FALSE(cue_poll(list, next));
  EXPECT_TRUE(cue_poll(list, next));
}

TEST(CuePoll, StepsAsTheRowsReachEachThreshold) {
  CueList list = kCueListInitial;
  list.order = 11;
  std::vector<int> stepped_at;
  for (int row = 0; row < 64; ++row) {
    if (cue_poll(list, clock_at(11, row))) stepped_at.push_back(row);
  }
  // sync_row passes 0, 8, 16, 22, 32, 40, 48 and 54 at these rows.
  EXPECT_EQ(stepped_at, (std::vector<int>{0, 8, 16, 21, 31, 38, 46, 51}));
}

TEST(CuePoll, ChangingOrderMidListStartsOver) {
  CueList list = kCueListInitial;
  list.order = 11;
  // Row 30 gives sync_row 31, which has passed four thresholds (0, 8, 16, 22); three polls leave
  // the cursor mid-list with one still due.
  for (int i = 0; i < 3; ++i) cue_poll(list, clock_at(11, 30));
  EXPECT_EQ(list.cursor, 3);
  EXPECT_FALSE(cue_poll(list, clock_at(12, 30)));
  EXPECT_EQ(list.cursor, 0);
}

}  // namespace
