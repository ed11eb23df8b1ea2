// Bresenham with the error term starting at half the major length. Depth is one float addition
// per step; the depth buffer entry is compared as a float and written truncated.
//
// Only the steps whose major coordinate lies inside the frame can draw, so the walk ends where
// the major coordinate leaves the frame. A line that starts far outside jumps to where it enters:
// the error term and the minor coordinate after k steps follow exactly from k, and only the depth
// is then found by one multiplication instead of k additions. Nearer starts are walked step by
// step, so their depths are exactly those of the whole line.
#include "video/line.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "video/fixed.h"

namespace {

// Steps outside the frame walked one by one before the start jumps instead.
constexpr std::int64_t kWalkedOutsideSteps = 65536;

constexpr int sign_of(std::int64_t v) { return (v > 0) - (v < 0); }

// The steps k in 0..n whose major coordinate start + k x direction lies in 0..limit - 1.
struct StepRange {
  std::int64_t first, last;
};

StepRange steps_inside(std::int64_t start, int direction, std::int64_t n, std::int64_t limit) {
  if (direction == 0) {
    const bool inside = start >= 0 && start < limit;
    return {0, inside ? 0 : -1};
  }
  const std::int64_t first = direction > 0 ? -start : start - (limit - 1);
  const std::int64_t last = direction > 0 ? limit - 1 - start : start;
  return {std::max<std::int64_t>(first, 0), std::min(last, n)};
}

}  // namespace

std::int64_t draw_line_depth(int x0, int y0, int z0, int x1, int y1, int z1, Pixel32 colour,
                             FrameBuffer& frame, DepthBuffer& depth) {
  const std::int64_t dx = std::int64_t{x1} - x0;
  const std::int64_t dy = std::int64_t{y1} - y0;
  const int sx = sign_of(dx);
  const int sy = sign_of(dy);
  const bool x_major = std::abs(dx) > std::abs(dy);  // a tie is y-major
  const std::int64_t n = x_major ? std::abs(dx) : std::abs(dy);
  const std::int64_t m = x_major ? std::abs(dy) : std::abs(dx);
  const int plain_x = x_major ? sx : 0;
  const int plain_y = x_major ? 0 : sy;
  const float z_step = static_cast<float>(std::int64_t{z1} - z0 + 1) / static_cast<float>(n + 1);

  const StepRange inside =
      x_major ? steps_inside(x0, sx, n, kFrameWidth) : steps_inside(y0, sy, n, kFrameHeight);
  std::int64_t x = x0;
  std::int64_t y = y0;
  std::int64_t e = n >> 1;
  float z = static_cast<float>(z0);
  std::int64_t k = 0;
  if (inside.first > kWalkedOutsideSteps) {
    // After k steps e0 + k m has been added to the error term and n taken back at every
    // diagonal step; k < 2^32 and m < 2^32, so the product fits in 64 unsigned bits.
    k = inside.first;
    const std::uint64_t added = static_cast<std::uint64_t>(e) +
                                static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(m);
    const auto diagonals = static_cast<std::int64_t>(added / static_cast<std::uint64_t>(n));
    e = static_cast<std::int64_t>(added % static_cast<std::uint64_t>(n));
    x += (x_major ? k : diagonals) * sx;
    y += (x_major ? diagonals : k) * sy;
    z += static_cast<float>(k) * z_step;
  }
  // Whether a step is diagonal follows the slope, which no branch predicts: it is a select.
  const std::int64_t minor_less_major = m - n;
  for (; k <= inside.last; ++k) {
    if (static_cast<std::uint64_t>(x) < kFrameWidth &&
        static_cast<std::uint64_t>(y) < kFrameHeight) {
      const std::int64_t i = y * kFrameWidth + x;
      if (static_cast<float>(depth[i]) > z) {
        depth[i] = truncate_to_int32(z);
        frame[i] = colour;
      }
    }
    // Both next error terms at once, the diagonal one taking the major length back: only a
    // select waits on the comparison.
    const std::int64_t plain_e = e + m;
    const std::int64_t diagonal_e = e + minor_less_major;
    const bool diagonal = diagonal_e >= 0;
    e = diagonal ? diagonal_e : plain_e;
    z += z_step;
    x += diagonal ? sx : plain_x;
    y += diagonal ? sy : plain_y;
  }
  return n + 1;
}
