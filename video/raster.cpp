// One scan conversion for every filler. The three vertices are sorted by y; the long edge runs from
// top to bottom, the short edge from top to middle and then from middle to bottom. Edges are
// floats stepped once per row, prestepped to the first pixel-centre row: rows ceil(y_top) up to
// but not including ceil(y_bottom), columns ceil(x_left) up to but not including ceil(x_right).
// Depth and texture coordinates ride along the left edge in 16.16 and across each span with a
// gradient that is constant over the whole triangle, found once per half from the two edges'
// slopes: both edges meet at the half's shared vertex, so dq/dx is the difference of their q
// slopes over the difference of their x slopes.
// Depth rides in 64 bits along the edges: a triangle reaching past the 16.16 range (depth 32,767)
// would otherwise wrap to a negative depth that wins every test. A span whose depths all fit 16.16,
// which is every span of a triangle within the range, steps them in 32 bits as usual; any other
// clamps each pixel's depth into -32,768 .. 32,767, so what lies too far is drawn as far as can be.
// The fillers are built for AVX2 beside the baseline (a small triangle's set-up is mostly ceilings,
// one instruction there): the AVX2 target has no fused multiply-add, so every float operation is
// the same single-precision operation in both clones and they draw the same pixels.
#include "video/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <utility>

#include "core/pixel.h"
#include "core/vector_clones.h"
#include "video/fixed.h"

namespace {

// Bound on row and column numbers before they become integers. Far larger than the frame, so it
// never changes a valid triangle; it keeps a wild vertex from an undefined conversion.
constexpr float kCoordinateLimit = 16777216.0f;  // 2^24

// Bound on vertex depths and on their slope per row before they become 16.16: far past the
// range a depth can hold, and small enough that no sum of steps over 2^25 rows overflows 64 bits.
constexpr float kDepthLimit = 1048576.0f;  // 2^20
constexpr std::int32_t kDepthFarthest = 32767;
constexpr std::int32_t kDepthNearest = -32768;

// trunc(z x 65536) of a depth clamped into +-kDepthLimit; NaN gives 0.
std::int64_t depth_fixed(float z) {
  if (!(z == z)) return 0;
  return static_cast<std::int64_t>(std::clamp(z, -kDepthLimit, kDepthLimit) * kFixedOne);
}

int ceil_to_int(float value) {
  const float c = std::ceil(value);
  if (c >= kCoordinateLimit) return static_cast<int>(kCoordinateLimit);
  if (c > -kCoordinateLimit) return static_cast<int>(c);
  return c < 0.0f ? -static_cast<int>(kCoordinateLimit) : 0;  // NaN: an empty range
}

// Which quantities a filler interpolates besides x.
struct Interpolate {
  bool depth;
  bool texture;
};

// An edge as the rows see it: x at the current row and the slopes. Its 16.16 values are worked
// out only where it is the left edge of a half, the only edge whose values a span reads.
struct Edge {
  float x = 0.0f;  // at the current row
  float dxdy = 0.0f;
  float dzdy = 0.0f, dudy = 0.0f, dvdy = 0.0f;
};

// Depth and texture coordinates in 16.16: values at a row or a pixel, or their steps. Depth does
// not wrap; the texture coordinates do, on purpose.
struct SpanValues {
  std::int64_t z = 0;
  std::uint32_t u = 0, v = 0;
};

// `prestep` is ceil(from.y) - from.y, the distance down to the first pixel-centre row.
template <Interpolate kWhat>
Edge edge_between(const ScreenVertex& from, const ScreenVertex& to, float prestep) {
  Edge e;
  const float inverse_height = 1.0f / (to.y - from.y);
  e.dxdy = (to.x - from.x) * inverse_height;
  e.x = from.x + prestep * e.dxdy;
  if constexpr (kWhat.depth) e.dzdy = (to.z - from.z) * inverse_height;
  if constexpr (kWhat.texture) {
    e.dudy = (to.u - from.u) * inverse_height;
    e.dvdy = (to.v - from.v) * inverse_height;
  }
  return e;
}

// Where an edge began: its first vertex and prestep, and how many rows it has been stepped since.
struct EdgeStart {
  const ScreenVertex& from;
  float prestep;
  std::uint32_t rows;
};

template <Interpolate kWhat>
SpanValues edge_steps(const Edge& e) {
  SpanValues step;
  if constexpr (kWhat.depth) step.z = depth_fixed(e.dzdy);
  if constexpr (kWhat.texture) {
    step.u = fixed_from_float(e.dudy);
    step.v = fixed_from_float(e.dvdy);
  }
  return step;
}

// The edge's 16.16 values at its first row plus `start.rows` steps: the sums of stepping it row
// by row, wrapping alike.
template <Interpolate kWhat>
SpanValues edge_values(const Edge& e, const EdgeStart& start, const SpanValues& step) {
  SpanValues q;
  if constexpr (kWhat.depth) {
    q.z = depth_fixed(start.from.z + start.prestep * e.dzdy) +
          static_cast<std::int64_t>(start.rows) * step.z;
  }
  if constexpr (kWhat.texture) {
    q.u = fixed_from_float(start.from.u + start.prestep * e.dudy) + start.rows * step.u;
    q.v = fixed_from_float(start.from.v + start.prestep * e.dvdy) + start.rows * step.v;
  }
  return q;
}

void step_x(Edge& e, std::uint32_t rows) {
  // One row is the ordinary case; more only skips rows above the frame.
  e.x += rows == 1 ? e.dxdy : static_cast<float>(rows) * e.dxdy;
}

template <Interpolate kWhat>
SpanValues span_gradients(const Edge& left, const Edge& right) {
  SpanValues g;
  const float scale = kFixedOne / (right.dxdy - left.dxdy);
  if constexpr (kWhat.depth) {
    g.z = truncate_to_int32((right.dzdy - left.dzdy) * scale);
  }
  if constexpr (kWhat.texture) {
    g.u = static_cast<std::uint32_t>(truncate_to_int32((right.dudy - left.dudy) * scale));
    g.v = static_cast<std::uint32_t>(truncate_to_int32((right.dvdy - left.dvdy) * scale));
  }
  return g;
}

// Rows first_row up to but not including end_row between two edges that both stand at
// first_row; `left_start` says where the left edge began. Returns how many rows the edges were
// stepped. For valid vertices every row and column lies in the frame already; the clamps only
// keep a vertex outside it from writing outside the buffers. Gradients and the left edge's
// values are worked out only for a half that has a row in the frame.
template <Interpolate kWhat, typename DrawSpan>
std::uint32_t draw_half(Edge& left, Edge& right, EdgeStart left_start, int first_row, int end_row,
                        const DrawSpan& draw_span) {
  std::uint32_t stepped = 0;
  if (first_row < 0) {
    stepped = static_cast<std::uint32_t>(std::min(end_row, 0) - first_row);
    step_x(left, stepped);
    step_x(right, stepped);
    first_row += static_cast<int>(stepped);
  }
  end_row = std::min(end_row, kFrameHeight);
  if (first_row >= end_row) return stepped;
  const SpanValues gradient = span_gradients<kWhat>(left, right);
  const SpanValues step = edge_steps<kWhat>(left);
  left_start.rows += stepped;
  SpanValues values = edge_values<kWhat>(left, left_start, step);
  for (int y = first_row; y < end_row; ++y) {
    int x_begin = ceil_to_int(left.x);
    const int x_end = std::min(ceil_to_int(right.x), kFrameWidth);
    SpanValues start = values;
    if (x_begin < 0) {
      const auto cut = static_cast<std::uint32_t>(-x_begin);
      start.z += static_cast<std::int64_t>(cut) * gradient.z;
      start.u += cut * gradient.u;
      start.v += cut * gradient.v;
      x_begin = 0;
    }
    if (x_begin < x_end) draw_span(y, x_begin, x_end, start, gradient);
    step_x(left, 1);
    step_x(right, 1);
    values.z += step.z;
    values.u += step.u;
    values.v += step.v;
  }
  return stepped + static_cast<std::uint32_t>(end_row - first_row);
}

// draw_span(row, first column, end column, values at the first column, gradients) fills one run
// of pixels that lies inside the frame.
template <Interpolate kWhat, typename DrawSpan>
void scan_triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                   const DrawSpan& draw_span) {
  // Three compare-and-swap steps, written as selects: which way they go is anyone's guess.
  const ScreenVertex* top = &a;
  const ScreenVertex* middle = &b;
  const ScreenVertex* bottom = &c;
  const auto order = [](const ScreenVertex*& first, const ScreenVertex*& second) {
    const bool swap = first->y > second->y;
    const ScreenVertex* low = swap ? second : first;
    second = swap ? first : second;
    first = low;
  };
  order(top, middle);
  order(top, bottom);
  order(middle, bottom);
  if (bottom->y == top->y) return;
  // Only the rows draw: a triangle between two pixel-centre rows, as most small ones are, is done.
  if (ceil_to_int(top->y) >= ceil_to_int(bottom->y)) return;
  // Depths past the bound are all equally far (or near); the slopes follow the bounded depths, so
  // a triangle from near to very far still grows farther across its whole extent.
  std::array<ScreenVertex, 3> bounded;  // filled only when a depth is past the bound
  const auto within = [](const ScreenVertex* v) { return std::abs(v->z) <= kDepthLimit; };
  if constexpr (kWhat.depth) {
    if (!within(top) || !within(middle) || !within(bottom)) {
      bounded = {*top, *middle, *bottom};
      for (ScreenVertex& v : bounded) v.z = std::min(std::max(v.z, -kDepthLimit), kDepthLimit);
      top = &bounded[0];
      middle = &bounded[1];
      bottom = &bounded[2];
    }
  }

  const float top_prestep = std::ceil(top->y) - top->y;
  Edge long_edge = edge_between<kWhat>(*top, *bottom, top_prestep);
  std::uint32_t long_rows = 0;  // how far the long edge has been stepped
  const int middle_row = ceil_to_int(middle->y);

  if (middle->y > top->y) {
    Edge short_edge = edge_between<kWhat>(*top, *middle, top_prestep);
    // From a shared top vertex the steeper rightward slope is the right edge.
    const bool long_right = long_edge.dxdy > short_edge.dxdy;
    Edge& left = long_right ? short_edge : long_edge;
    Edge& right = long_right ? long_edge : short_edge;
    if (right.dxdy == left.dxdy) return;  // the middle vertex lies on the long edge
    long_rows = draw_half<kWhat>(left, right, {*top, top_prestep, 0}, ceil_to_int(top->y),
                                 middle_row, draw_span);
  }
  if (bottom->y > middle->y) {
    const float middle_prestep = std::ceil(middle->y) - middle->y;
    Edge short_edge = edge_between<kWhat>(*middle, *bottom, middle_prestep);
    // Towards a shared bottom vertex the steeper rightward slope is the left edge.
    const bool long_left = long_edge.dxdy >= short_edge.dxdy;
    Edge& left = long_left ? long_edge : short_edge;
    Edge& right = long_left ? short_edge : long_edge;
    if (right.dxdy == left.dxdy) return;
    const EdgeStart left_start = long_left ? EdgeStart{*top, top_prestep, long_rows}
                                           : EdgeStart{*middle, middle_prestep, 0};
    draw_half<kWhat>(left, right, left_start, middle_row, ceil_to_int(bottom->y), draw_span);
  }
}

// The integer part of a 16.16 depth, rounded down.
constexpr std::int32_t depth_of(std::uint32_t z) { return static_cast<std::int32_t>(z) >> 16; }

constexpr bool fits_16_16(std::int64_t z) {
  return z >= std::numeric_limits<std::int32_t>::min() &&
         z <= std::numeric_limits<std::int32_t>::max();
}

// Calls pixel(x, depth) for the columns x_begin up to but not including x_end, the depth starting
// at z and growing by dz (16.16) per column.
template <typename Pixel>
void depth_span(int x_begin, int x_end, std::int64_t z, std::int64_t dz, const Pixel& pixel) {
  if (fits_16_16(z) && fits_16_16(z + (x_end - 1 - x_begin) * dz)) {
    auto z32 = static_cast<std::uint32_t>(z);
    const auto dz32 = static_cast<std::uint32_t>(dz);
    for (int x = x_begin; x < x_end; ++x) {
      pixel(x, depth_of(z32));
      z32 += dz32;
    }
    return;
  }
  for (int x = x_begin; x < x_end; ++x) {
    pixel(x, static_cast<std::int32_t>(
                 std::clamp<std::int64_t>(z >> 16, kDepthNearest, kDepthFarthest)));
    z += dz;
  }
}

constexpr int texel_index(std::uint32_t u, std::uint32_t v) {
  // The low 8 bits of the integer part wrap both coordinates, negative ones included.
  return static_cast<int>(((v >> 16) & 255u) << 8 | ((u >> 16) & 255u));
}

}  // namespace

DIMSK_VECTOR_CLONES void fill_flat(const ScreenVertex& a, const ScreenVertex& b,
                                   const ScreenVertex& c, Pixel32 colour, FrameBuffer& frame) {
  scan_triangle<Interpolate{false, false}>(
      a, b, c, [&](int y, int x_begin, int x_end, SpanValues, SpanValues) {
        Pixel32* row = frame.data() + y * kFrameWidth;
        std::fill(row + x_begin, row + x_end, colour);
      });
}

DIMSK_VECTOR_CLONES void fill_flat_depth(const ScreenVertex& a, const ScreenVertex& b,
                                         const ScreenVertex& c, Pixel32 colour, FrameBuffer& frame,
                                         DepthBuffer& depth) {
  scan_triangle<Interpolate{true, false}>(
      a, b, c, [&](int y, int x_begin, int x_end, SpanValues start, SpanValues gradient) {
        const Pixel32 value = colour;  // a local: a store through row could alias the capture
        Pixel32* row = frame.data() + y * kFrameWidth;
        std::int32_t* depth_row = depth.data() + y * kFrameWidth;
        depth_span(x_begin, x_end, start.z, gradient.z, [&](int x, std::int32_t d) {
          if (d < depth_row[x]) {
            row[x] = value;
            depth_row[x] = d;
          }
        });
      });
}

DIMSK_VECTOR_CLONES void fill_textured_depth(const ScreenVertex& a, const ScreenVertex& b,
                                             const ScreenVertex& c, Texture texture,
                                             FrameBuffer& frame, DepthBuffer& depth) {
  scan_triangle<Interpolate{true, true}>(
      a, b, c, [&](int y, int x_begin, int x_end, SpanValues start, SpanValues gradient) {
        Pixel32* row = frame.data() + y * kFrameWidth;
        std::int32_t* depth_row = depth.data() + y * kFrameWidth;
        const Pixel32* texels = texture.data();
        std::uint32_t u = start.u, v = start.v;
        depth_span(x_begin, x_end, start.z, gradient.z, [&](int x, std::int32_t d) {
          if (d < depth_row[x]) {
            row[x] = texels[texel_index(u, v)];
            depth_row[x] = d;
          }
          u += gradient.u;
          v += gradient.v;
        });
      });
}

DIMSK_VECTOR_CLONES void fill_additive(const ScreenVertex& a, const ScreenVertex& b,
                                       const ScreenVertex& c, Pixel32 colour, FrameBuffer& frame) {
  scan_triangle<Interpolate{false, false}>(
      a, b, c, [&](int y, int x_begin, int x_end, SpanValues, SpanValues) {
        const Pixel32 value = colour;
        Pixel32* row = frame.data() + y * kFrameWidth;
        for (int x = x_begin; x < x_end; ++x) row[x] = add_saturate(row[x], value);
      });
}
