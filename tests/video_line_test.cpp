#include "video/line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tests/video_raster_guard.h"

namespace {

constexpr Pixel32 kYellow = pixel_rgb(255, 255, 0, 0x7F);

struct Drawn {
  int x, y;
  std::int32_t depth;
};

std::vector<Drawn> drawn_pixels(const GuardedBuffers& b) {
  std::vector<Drawn> out;
  for (int i = 0; i < kFramePixels; ++i) {
    if (b.frame[i] != 0) out.push_back({i % kFrameWidth, i / kFrameWidth, b.depth[i]});
  }
  return out;
}

struct Line {
  int x0, y0, z0, x1, y1, z1;
};

// A line's pixels must be one per step of its major axis, each within half a pixel of the ideal
// line in the minor axis, running from the first end to the last.
void expect_bresenham_shape(const Line& l, const std::vector<Drawn>& pixels) {
  const long long dx = static_cast<long long>(l.x1) - l.x0;
  const long long dy = static_cast<long long>(l.y1) - l.y0;
  const bool x_major = std::llabs(dx) > std::llabs(dy);
  for (const Drawn& p : pixels) {
    const double major =
        x_major ? static_cast<double>(p.x) - l.x0 : static_cast<double>(p.y) - l.y0;
    const double t =
        (x_major ? dx : dy) == 0 ? 0.0 : major / static_cast<double>(x_major ? dx : dy);
    ASSERT_GE(t, 0.0) << p.x << ", " << p.y;
    ASSERT_LE(t, 1.0) << p.x << ", " << p.y;
    const double ideal_minor =
        x_major ? l.y0 + t * static_cast<double>(dy) : l.x0 + t * static_cast<double>(dx);
    // A centre exactly half way is a tie Bresenham settles either way; the slack is for the
    // rounding of doubles near 2^32.
    ASSERT_LE(std::abs((x_major ? p.y : p.x) - ideal_minor), 0.5 + 1e-6) << p.x << ", " << p.y;
  }
}

TEST(Line, DrawsOnePixelPerStepAlongTheIdealLine) {
  const Line cases[] = {
      {10, 10, 5, 10, 10, 5},      // a point: one step
      {0, 0, 0, 639, 0, 0},        // the whole top row
      {5, 5, 0, 25, 12, 0},        // x-major, shallow
      {30, 300, 0, 20, 100, 0},    // y-major, upwards
      {100, 100, 0, 150, 150, 0},  // |dx| = |dy|
      {600, 20, 0, 500, 120, 0},   // the other diagonal
      {639, 399, 0, 0, 0, 0},      // corner to corner
  };
  for (const Line& l : cases) {
    SCOPED_TRACE(::testing::Message() << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1);
    auto b = std::make_unique<GuardedBuffers>();
    const std::int64_t steps =
        draw_line_depth(l.x0, l.y0, l.z0, l.x1, l.y1, l.z1, kYellow, b->frame, b->depth);
    const std::int64_t major = std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0));
    EXPECT_EQ(steps, major + 1);
    const std::vector<Drawn> pixels = drawn_pixels(*b);
    EXPECT_EQ(static_cast<std::int64_t>(pixels.size()), major + 1);
    EXPECT_EQ(b->frame[l.y0 * kFrameWidth + l.x0], kYellow);
    EXPECT_EQ(b->frame[l.y1 * kFrameWidth + l.x1], kYellow);
    expect_bresenham_shape(l, pixels);
  }
}

TEST(Line, EqualMajorLengthsAreSteppedAsAPureDiagonal) {
  auto b = std::make_unique<GuardedBuffers>();
  draw_line_depth(200, 50, 0, 170, 80, 0, kYellow, b->frame, b->depth);
  const std::vector<Drawn> pixels = drawn_pixels(*b);
  ASSERT_EQ(pixels.size(), 31u);
  for (const Drawn& p : pixels) EXPECT_EQ(p.x - 170, 80 - p.y) << p.x << ", " << p.y;
}

TEST(Line, DepthGrowsByTheStepAndOnlyNearerPixelsAreDrawn) {
  auto b = std::make_unique<GuardedBuffers>();
  // 10 steps from depth 100 to 109: step (109 - 100 + 1) / 10 = 1, so step k has depth 100 + k.
  draw_line_depth(0, 0, 100, 9, 0, 109, kYellow, b->frame, b->depth);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(b->depth[x], 100 + x) << x;
  // Drawn again one nearer on the even pixels, equal on the odd ones: only the even ones pass.
  for (int x = 0; x < 10; ++x) b->depth[x] = 100 + x + (x % 2 == 0 ? 1 : 0);
  b->frame.fill(0);
  draw_line_depth(0, 0, 100, 9, 0, 109, kYellow, b->frame, b->depth);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(b->frame[x] == kYellow, x % 2 == 0) << x;
    EXPECT_EQ(b->depth[x], 100 + x) << x;
  }
  // A fractional step: 4 steps from 0 to 1 grow by 2/4; depths are truncated.
  b->depth.fill(kDepthEmpty);
  draw_line_depth(0, 5, 0, 3, 5, 1, kYellow, b->frame, b->depth);
  const std::int32_t want[] = {0, 0, 1, 1};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b->depth[5 * kFrameWidth + x], want[x]) << x;
}

// Moving a line by whole pixels moves its pixels and keeps their depths, so the part of a line
// inside the frame must match the same part of a copy drawn wholly inside.
TEST(Line, APartlyOutsideLineDrawsItsInsidePixelsWithTheWholeLinesDepths) {
  struct Case {
    Line outside;
    int shift_x, shift_y;  // moves it wholly inside
  };
  const Case cases[] = {
      {{-150, 50, 10, 300, 170, 900}, 200, 0},
      {{600, 350, 3000, 700, 500, 20}, -100, -120},
      {{320, -90, 0, 330, 200, 5000}, 0, 100},
  };
  for (const Case& c : cases) {
    const Line& o = c.outside;
    SCOPED_TRACE(::testing::Message() << o.x0 << "," << o.y0 << " -> " << o.x1 << "," << o.y1);
    auto clipped = std::make_unique<GuardedBuffers>();
    auto whole = std::make_unique<GuardedBuffers>();
    draw_line_depth(o.x0, o.y0, o.z0, o.x1, o.y1, o.z1, kYellow, clipped->frame, clipped->depth);
    draw_line_depth(o.x0 + c.shift_x, o.y0 + c.shift_y, o.z0, o.x1 + c.shift_x, o.y1 + c.shift_y,
                    o.z1, kYellow, whole->frame, whole->depth);
    int inside = 0;
    for (const Drawn& p : drawn_pixels(*whole)) {
      const int x = p.x - c.shift_x;
      const int y = p.y - c.shift_y;
      const bool in_frame = x >= 0 && x < kFrameWidth && y >= 0 && y < kFrameHeight;
      if (!in_frame) continue;
      ++inside;
      ASSERT_EQ(clipped->frame[y * kFrameWidth + x], kYellow) << x << ", " << y;
      ASSERT_EQ(clipped->depth[y * kFrameWidth + x], p.depth) << x << ", " << y;
    }
    EXPECT_EQ(static_cast<std::size_t>(inside), drawn_pixels(*clipped).size());
    EXPECT_GT(inside, 0);
    EXPECT_TRUE(clipped->guards_untouched());
  }
}

// Ends far outside the frame, as a projection near the camera can give: the line still keeps to
// the buffers, finishes at once, and what it draws lies on the ideal line.
TEST(Line, EndsFarOutsideTheFrameStayInsideTheBuffersAndOnTheLine) {
  const Line cases[] = {
      {-2000000000, 200, 0, 2000000000, 200, 0},
      {INT_MIN, INT_MIN, 0, INT_MAX, INT_MAX, 0},
      {-1000000, -500000, 0, 1000000, 500000, 0},
      {320, 200, 0, 320, INT_MAX, 0},
      {-70000, 300, 0, 70000, 100, 0},
      {5000, 5000, 0, 6000, -7000, 0},
  };
  for (const Line& l : cases) {
    SCOPED_TRACE(::testing::Message() << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1);
    auto b = std::make_unique<GuardedBuffers>();
    draw_line_depth(l.x0, l.y0, l.z0, l.x1, l.y1, l.z1, kYellow, b->frame, b->depth);
    EXPECT_TRUE(b->guards_untouched());
    expect_bresenham_shape(l, drawn_pixels(*b));
  }
  auto b = std::make_unique<GuardedBuffers>();
  draw_line_depth(-2000000000, 200, 0, 2000000000, 200, 0, kYellow, b->frame, b->depth);
  EXPECT_EQ(drawn_pixels(*b).size(), static_cast<std::size_t>(kFrameWidth));
}

// The pixels of a line that begins far outside the frame are those of a plain step-by-step walk
// of it: the error term starts at half the major length, grows by the minor length each step,
// and a diagonal step takes the major length back.
TEST(Line, AFarStartReachesTheFrameWhereAStepByStepWalkWould) {
  const Line cases[] = {
      {-70000, 300, 0, 70000, 100, 0},
      // Almost diagonal: its one plain step falls right where it enters the frame.
      {-70000, -69800, 0, 70000, 70199, 0},
      {-1000000, -500000, 0, 1000000, 500001, 0},
      {100, -3000001, 0, 300, 1000000, 0},
  };
  for (const Line& l : cases) {
    SCOPED_TRACE(::testing::Message() << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1);
    auto b = std::make_unique<GuardedBuffers>();
    draw_line_depth(l.x0, l.y0, l.z0, l.x1, l.y1, l.z1, kYellow, b->frame, b->depth);
    const long long dx = l.x1 - l.x0, dy = l.y1 - l.y0;
    const bool x_major = std::llabs(dx) > std::llabs(dy);
    const long long n = x_major ? std::llabs(dx) : std::llabs(dy);
    const long long m = x_major ? std::llabs(dy) : std::llabs(dx);
    const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    std::vector<Pixel32> walked(kFramePixels, 0);
    long long x = l.x0, y = l.y0, e = n >> 1;
    for (long long k = 0; k <= n; ++k) {
      if (x >= 0 && x < kFrameWidth && y >= 0 && y < kFrameHeight) {
        walked[y * kFrameWidth + x] = kYellow;
      }
      e += m;
      if (e < n) {
        (x_major ? x : y) += x_major ? sx : sy;
      } else {
        e -= n;
        x += sx;
        y += sy;
      }
    }
    EXPECT_TRUE(std::equal(walked.begin(), walked.end(), b->frame.begin()));
    EXPECT_GT(std::count(walked.begin(), walked.end(), kYellow), 100);
  }
}


// Many random lines against a plain step-by-step walk written from the rule (every step checked
// against the frame, the depth compared as a float), over depths seeded around the line's own so
// that the test passes and fails from step to step and ties are common: every pixel and every
// depth must be the same, and so must the count of steps.
TEST(Line, RandomLinesDrawWhatAPlainWalkDraws) {
  std::mt19937 random(11);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto engine = std::make_unique<GuardedBuffers>();
  auto plain = std::make_unique<GuardedBuffers>();
  for (int n = 0; n < 3000; ++n) {
    if (n % 100 == 0) {
      // Fresh buffers now and then, in the band of depths the lines take.
      for (int i = 0; i < kFramePixels; ++i) {
        const auto r = static_cast<std::uint32_t>(random());
        engine->depth[i] = plain->depth[i] = r % 8 == 0 ? kDepthEmpty : static_cast<int>(r % 3000);
        engine->frame[i] = plain->frame[i] = r;
      }
    }
    const int reach = std::array{3, 40, 300, 1200}[static_cast<std::size_t>(pick(0, 3))];
    const int x0 = pick(-reach, kFrameWidth + reach), y0 = pick(-reach, kFrameHeight + reach);
    const Line l{x0, y0, pick(0, 3000), x0 + pick(-reach, reach), y0 + pick(-reach, reach),
                 pick(0, 3000)};
    const auto colour = static_cast<Pixel32>(random());
    const std::int64_t steps =
        draw_line_depth(l.x0, l.y0, l.z0, l.x1, l.y1, l.z1, colour, engine->frame, engine->depth);

    const long long dx = l.x1 - l.x0, dy = l.y1 - l.y0;
    const bool x_major = std::llabs(dx) > std::llabs(dy);
    const long long major = x_major ? std::llabs(dx) : std::llabs(dy);
    const long long minor = x_major ? std::llabs(dy) : std::llabs(dx);
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    long long x = l.x0, y = l.y0, e = major >> 1;
    float z = static_cast<float>(l.z0);
    const float z_step = static_cast<float>(l.z1 - l.z0 + 1) / static_cast<float>(major + 1);
    for (long long k = 0; k <= major; ++k) {
      if (x >= 0 && x < kFrameWidth && y >= 0 && y < kFrameHeight) {
        const long long i = y * kFrameWidth + x;
        if (static_cast<float>(plain->depth[i]) > z) {
          plain->depth[i] = static_cast<std::int32_t>(z);
          plain->frame[i] = colour;
        }
      }
      e += minor;
      z += z_step;
      if (e < major) {
        (x_major ? x : y) += x_major ? sx : sy;
      } else {
        e -= major;
        x += sx;
        y += sy;
      }
    }
    ASSERT_EQ(steps, major + 1) << "line " << n;
    if (n % 10 != 9) continue;
    ASSERT_EQ(engine->frame, plain->frame) << "line " << n;
    ASSERT_EQ(engine->depth, plain->depth) << "line " << n;
  }
  EXPECT_TRUE(engine->guards_untouched());
}

}  // namespace
