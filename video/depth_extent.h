// Where a depth buffer may hold drawn depths: for each row a run of columns outside which every
// entry is empty. Whoever draws depths widens it; the passes that read or empty the whole buffer
// after a frame visit only its runs, and empty it again with the buffer. It may claim more than
// was drawn, never less.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "core/types.h"
#include "video/raster.h"

struct DepthExtent {
  // Row y may hold drawn depths in columns first[y] up to but not including end[y]; none where
  // first[y] >= end[y].
  std::array<std::int16_t, kFrameHeight> first;
  std::array<std::int16_t, kFrameHeight> end;

  constexpr DepthExtent() { clear(); }

  constexpr void clear() {
    first.fill(kFrameWidth);
    end.fill(0);
  }

  // Rows row_begin up to row_end, columns column_begin up to column_end, each cut to the frame.
  constexpr void widen(int row_begin, int row_end, int column_begin, int column_end) {
    row_begin = std::max(row_begin, 0);
    row_end = std::min(row_end, kFrameHeight);
    const auto from = static_cast<std::int16_t>(std::clamp(column_begin, 0, kFrameWidth));
    const auto to = static_cast<std::int16_t>(std::clamp(column_end, 0, kFrameWidth));
    if (from >= to) return;
    for (int y = row_begin; y < row_end; ++y) {
      first[static_cast<std::size_t>(y)] = std::min(first[static_cast<std::size_t>(y)], from);
      end[static_cast<std::size_t>(y)] = std::max(end[static_cast<std::size_t>(y)], to);
    }
  }

  constexpr void widen_whole() { widen(0, kFrameHeight, 0, kFrameWidth); }
};

// Every row whole: for a buffer whose drawing nobody recorded.
inline constexpr DepthExtent kDepthExtentWhole = [] {
  DepthExtent whole;
  whole.widen_whole();
  return whole;
}();

// A line from (x0, y0) to (x1, y1): every pixel it sets lies in the box of its ends.
constexpr void depth_extent_widen_line(DepthExtent& extent, int x0, int y0, int x1, int y1) {
  // Ends far outside the frame are cut to just outside it, where they widen nothing.
  const auto cut = [](int v, int limit) { return std::clamp(v, -1, limit); };
  extent.widen(cut(std::min(y0, y1), kFrameHeight), cut(std::max(y0, y1), kFrameHeight) + 1,
               cut(std::min(x0, x1), kFrameWidth), cut(std::max(x0, x1), kFrameWidth) + 1);
}

// The box around triangles the fillers draw, gathered triangle by triangle and claimed at once:
// one claim for each triangle would cost the renderer more than the tighter rows save. The
// corners must be finite, as those of every triangle the renderer fills are.
struct DepthBox {
  float top = std::numeric_limits<float>::infinity();
  float bottom = -std::numeric_limits<float>::infinity();
  float left = std::numeric_limits<float>::infinity();
  float right = -std::numeric_limits<float>::infinity();

  // Written as selects, so that they need no branch.
  void add(const ScreenVertex& v) {
    top = v.y < top ? v.y : top;
    bottom = v.y > bottom ? v.y : bottom;
    left = v.x < left ? v.x : left;
    right = v.x > right ? v.x : right;
  }
};

// What the fillers may draw of triangles within the box: rows from ceil of its top to ceil of its
// bottom, and on each row columns from the ceiling of a left edge's x to the ceiling of a right
// edge's. Truncation of the sides cut to just past the frame bounds both from outside. The edges
// are floats stepped row by row, so they may stray a little past the corners' box: for corners
// within kSteadyColumns of the frame a frame's height of steps strays less than a tenth of a
// column, and one column either side covers it. A corner farther off claims every column on the
// far side. An empty box claims nothing.
inline void depth_extent_widen_box(DepthExtent& extent, const DepthBox& box) {
  constexpr float kSteadyColumns = 4096.0f;
  const auto cut = [](float v, int limit) {
    return static_cast<int>(std::min(std::max(v, -2.0f), static_cast<float>(limit + 2)));
  };
  const int first = box.right > kSteadyColumns ? 0 : cut(box.left, kFrameWidth) - 1;
  const int end = box.left < -kSteadyColumns ? kFrameWidth : cut(box.right, kFrameWidth) + 2;
  extent.widen(cut(box.top, kFrameHeight), cut(box.bottom, kFrameHeight) + 1, first, end);
}
