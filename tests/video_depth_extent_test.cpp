// The record of where depths were drawn: what a triangle or a line claims, and that the fillers
// never write a depth outside what their triangles claim, however far the corners lie.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "video/depth_extent.h"
#include "video/line.h"
#include "video/raster.h"

namespace {

// Rows [row_begin, row_end) claim columns [first, end); every other row nothing.
void expect_claims(const DepthExtent& extent, int row_begin, int row_end, int first, int end) {
  for (int y = 0; y < kFrameHeight; ++y) {
    const auto row = static_cast<std::size_t>(y);
    if (y >= row_begin && y < row_end) {
      EXPECT_EQ(extent.first[row], first) << "row " << y;
      EXPECT_EQ(extent.end[row], end) << "row " << y;
    } else {
      EXPECT_GE(extent.first[row], extent.end[row]) << "row " << y;
    }
  }
}

ScreenVertex at(float x, float y) { return {x, y, 10.0f, 0.0f, 0.0f}; }

// One triangle's claim, as the renderer makes it for an object of that triangle alone.
void depth_extent_widen_triangle(DepthExtent& extent, const ScreenVertex& a, const ScreenVertex& b,
                                 const ScreenVertex& c) {
  DepthBox box;
  box.add(a);
  box.add(b);
  box.add(c);
  depth_extent_widen_box(extent, box);
}

// How many entries hold a depth, and (into `outside`) how many of those the record leaves out.
std::int64_t written_outside(const DepthBuffer& depth, const DepthExtent& extent,
                             std::int64_t& outside) {
  std::int64_t written = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    const auto row = static_cast<std::size_t>(y);
    for (int x = 0; x < kFrameWidth; ++x) {
      if (depth[row * kFrameWidth + static_cast<std::size_t>(x)] == kDepthEmpty) continue;
      ++written;
      if (x < extent.first[row] || x >= extent.end[row]) ++outside;
    }
  }
  return written;
}

TEST(DepthExtent, TriangleClaimsItsRowsAndItsColumnsWithAColumnToSpare) {
  struct Case {
    ScreenVertex a, b, c;
    int row_begin, row_end, first, end;
  };
  const Case cases[] = {
      // The fillers' rows ceil(20.2) to ceil(30.5) and a row to spare above, columns
      // floor(10.5) - 1 to ceil(30.1) + 1.
      {at(10.5f, 20.2f), at(30.1f, 20.2f), at(10.5f, 30.5f), 20, 31, 9, 32},
      // A bottom on a pixel row, which the fillers leave out: a row to spare below too.
      {at(10.5f, 20.0f), at(30.1f, 20.0f), at(10.5f, 40.0f), 20, 41, 9, 32},
      // Corners past every edge: cut to the frame.
      {at(-50.0f, -30.0f), at(700.0f, 10.0f), at(100.0f, 500.0f), 0, kFrameHeight, 0, kFrameWidth},
      // A corner far to the right: its rows claim every column.
      {at(100.0f, 50.0f), at(1.0e6f, 60.0f), at(120.0f, 70.5f), 50, 71, 0, kFrameWidth},
      // Wholly below the frame, and more than the spare column right of it: nothing.
      {at(10.0f, 400.5f), at(30.0f, 410.0f), at(10.0f, 420.0f), 0, 0, 0, 0},
      {at(641.5f, 10.0f), at(700.0f, 20.0f), at(650.0f, 30.0f), 0, 0, 0, 0},
      // And far to the left, outside the frame's rows above.
      {at(-1.0e5f, -70.0f), at(300.0f, 5.5f), at(310.0f, 2.0f), 0, 6, 0, kFrameWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_begin);
    DepthExtent extent;
    depth_extent_widen_triangle(extent, c.a, c.b, c.c);
    expect_claims(extent, c.row_begin, c.row_end, c.first, c.end);
  }
}

TEST(DepthExtent, LineClaimsTheBoxOfItsEndsCutToTheFrame) {
  DepthExtent extent;
  depth_extent_widen_line(extent, 700, -20, 600, 30);
  expect_claims(extent, 0, 31, 600, kFrameWidth);
  extent.clear();
  depth_extent_widen_line(extent, -5, 380, -1, 900);  // left of the frame
  expect_claims(extent, 0, 0, 0, 0);
  // Widening keeps the union of what was claimed.
  depth_extent_widen_line(extent, 10, 5, 20, 5);
  depth_extent_widen_line(extent, 30, 5, 40, 6);
  EXPECT_EQ(extent.first[5], 10);
  EXPECT_EQ(extent.end[5], 41);
  EXPECT_EQ(extent.first[6], 30);
  EXPECT_EQ(extent.end[6], 41);
  extent.first[5] = extent.first[6] = kFrameWidth;
  expect_claims(extent, 0, 0, 0, 0);
}

// Random triangles and lines at every scale, from slivers in the frame to corners a million pixels
// off, drawn many to a buffer: every depth written lies in what they claimed.
TEST(DepthExtent, FillersAndLinesWriteOnlyWhatTheyClaim) {
  std::mt19937 random(3);
  const auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  const float spans[] = {30.0f, 700.0f, 3000.0f, 5000.0f, 1.0e6f};
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  std::vector<Pixel32> texture(kTexturePixels, 0x00406080u);
  std::int64_t written = 0, outside = 0;
  for (int buffer = 0; buffer < 300; ++buffer) {
    SCOPED_TRACE(buffer);
    depth->fill(kDepthEmpty);
    DepthExtent extent;
    for (int n = 0; n < 40; ++n) {
      const float span = spans[random() % std::size(spans)];
      const float cx = uniform(-100.0f, 740.0f), cy = uniform(-100.0f, 500.0f);
      ScreenVertex v[3];
      for (ScreenVertex& p : v) {
        p = {cx + uniform(-span, span), cy + uniform(-span, span), uniform(1.0f, 3000.0f),
             uniform(0.0f, 255.0f), uniform(0.0f, 255.0f)};
      }
      if (n % 8 == 7) {
        const auto end = [](float c) { return static_cast<int>(std::clamp(c, -1.0e7f, 1.0e7f)); };
        depth_extent_widen_line(extent, end(v[0].x), end(v[0].y), end(v[1].x), end(v[1].y));
        draw_line_depth(end(v[0].x), end(v[0].y), 5, end(v[1].x), end(v[1].y), 9, 0x00FFFFFFu,
                        *frame, *depth);
        continue;
      }
      depth_extent_widen_triangle(extent, v[0], v[1], v[2]);
      if (n % 2 == 0) {
        fill_flat_depth(v[0], v[1], v[2], 0x00102030u, *frame, *depth);
      } else {
        fill_textured_depth(v[0], v[1], v[2], Texture(texture.data(), kTexturePixels), *frame,
                            *depth);
      }
    }
    written += written_outside(*depth, extent, outside);
    ASSERT_EQ(outside, 0);
  }
  EXPECT_GT(written, 300 * 10000);
}

// One triangle at a time, whose long edge comes from far off into a corner in the frame just past
// a pixel row: the edge's rounding, built up while it was far off, still shows on that row.
TEST(DepthExtent, EdgesFromFarOffStayWithinWhatTheirTriangleClaims) {
  std::mt19937 random(4);
  const auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  std::int64_t written = 0, outside = 0;
  for (int n = 0; n < 1000; ++n) {
    SCOPED_TRACE(n);
    const float span = n % 2 ? 1.0e6f : 1.0e7f;
    ScreenVertex v[3];
    v[0] = at(uniform(0.0f, 640.0f), std::floor(uniform(0.0f, 400.0f)) + uniform(0.0f, 0.01f));
    v[1] = at(v[0].x + (n % 4 < 2 ? span : -span) * uniform(0.5f, 1.0f),
              v[0].y - uniform(20.0f, 800.0f));
    v[2] = at(v[1].x, v[0].y + uniform(-1.0f, 1.0f));
    depth->fill(kDepthEmpty);
    DepthExtent extent;
    depth_extent_widen_triangle(extent, v[0], v[1], v[2]);
    fill_flat_depth(v[0], v[1], v[2], 0x00102030u, *frame, *depth);
    written += written_outside(*depth, extent, outside);
    ASSERT_EQ(outside, 0);
  }
  EXPECT_GT(written, 1000 * 100);
}

}  // namespace
