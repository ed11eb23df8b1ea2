// The scan conversion every filler shares, with the fillers themselves written over a set of span
// kernels: `Spans` supplies flat, additive, flat_depth and textured, each drawing one run of
// columns of one row with 32-bit 16.16 depths and texture coordinates. Included once per
// instruction set (raster.cpp for the plain kernels, raster_x86.cpp for the vector ones) inside a
// namespace of its own, so that the set-up is compiled for the same target as its kernels; every
// float operation is the same single-precision operation whatever the target (none is fused into
// a multiply-add: the layer is built without), so every path draws the same pixels and depths.
//
// The including file provides <algorithm>, <array>, <cmath>, <cstdint>, <limits>, core/pixel.h,
// core/types.h, video/fixed.h and video/raster.h. No include guard: it is meant to be included
// more than once.
//
// One scan conversion for every filler. The three vertices are sorted by y; the long edge runs from
// top to bottom, the short edge from top to middle and then from middle to bottom. Edges are
// floats stepped once per row, prestepped to the first pixel-centre row: rows ceil(y_top) up to
// but not including ceil(y_bottom), columns ceil(x_left) up to but not including ceil(x_right).
// Depth and texture coordinates ride along the left edge in 16.16 and across each span with a
// gradient that is constant over the whole triangle, found once per half from the two edges'
// slopes: both edges meet at the half's shared vertex, so dq/dx is the difference of their q
// slopes over the difference of their x slopes.
// Depth rides in 64 bits along the edges: a triangle reaching past the 16.16 range (depth 32,767)
// would otherwise wrap to a negative depth that wins every test. Each pixel's depth is held
// within -32,768 .. 32,767, so what lies too far is drawn as far as can be. Along a span the depth
// is linear in the column, so a span splits into at most three runs: one held at a limit, one
// whose depths all fit 16.16 (every span of a triangle within the range is that run alone), and
// one held at the other limit; each run goes to the kernel as 32-bit 16.16, a held run with a
// step of 0.

// Bound on row and column numbers before they become integers. Far larger than the frame, so it
// never changes a valid triangle; it keeps a wild vertex from an undefined conversion.
constexpr float kCoordinateLimit = 16777216.0f;  // 2^24

// Bound on vertex depths and on their slope per row before they become 16.16: far past the
// range a depth can hold, and small enough that no sum of steps over 2^25 rows overflows 64 bits.
constexpr float kDepthLimit = 1048576.0f;  // 2^20
constexpr std::int32_t kDepthFarthest = 32767;
constexpr std::int32_t kDepthNearest = -32768;

constexpr bool fits_16_16(std::int64_t z) {
  return z >= std::numeric_limits<std::int32_t>::min() &&
         z <= std::numeric_limits<std::int32_t>::max();
}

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

// `prestep` is ceil(from.y) - from.y, the distance down to the first pixel-centre row;
// `inverse_height` is 1 / (to.y - from.y).
template <Interpolate kWhat>
Edge edge_between(const ScreenVertex& from, const ScreenVertex& to, float prestep,
                  float inverse_height) {
  Edge e;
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

// `scale` is kFixedOne / (right.dxdy - left.dxdy).
template <Interpolate kWhat>
SpanValues span_gradients(const Edge& left, const Edge& right, float scale) {
  SpanValues g;
  if constexpr (kWhat.depth) {
    g.z = truncate_to_int32((right.dzdy - left.dzdy) * scale);
  }
  if constexpr (kWhat.texture) {
    g.u = static_cast<std::uint32_t>(truncate_to_int32((right.dudy - left.dudy) * scale));
    g.v = static_cast<std::uint32_t>(truncate_to_int32((right.dvdy - left.dvdy) * scale));
  }
  return g;
}

// Whether an edge at x on its first row, stepped by dxdy, stays within 0 .. kFrameWidth on every
// one of `rows` rows (1 .. kFrameHeight). Adding one float slope row after row rounds
// monotonically, so the first row and the last bound every row. The last is estimated in float:
// an estimate that passes has a product below 2048 and a sum below 1024, so it lies within 2^-13
// of the exact value, and up to kFrameHeight float steps below 1024 stray from that by less than
// kFrameHeight times 2^-15 (0.0122); both together stay well inside the margin. NaN and
// infinities answer false.
bool within_columns(float x, float dxdy, int rows) {
  constexpr float kMargin = 0.0625f;
  const float last = x + static_cast<float>(rows - 1) * dxdy;
  return x >= 0.0f && x <= static_cast<float>(kFrameWidth) && last >= kMargin &&
         last <= static_cast<float>(kFrameWidth) - kMargin;
}

// Rows first_row up to but not including end_row between two edges that both stand at
// first_row; `left_start` says where the left edge began, `scale` is kFixedOne over the
// difference of the right and left edges' x slopes. Returns how many rows the edges were
// stepped. For valid vertices every row and column lies in the frame already; the clamps only
// keep a vertex outside it from writing outside the buffers. Gradients and the left edge's
// values are worked out only for a half that has a row in the frame.
// draw_span comes by value: a copy of its own, which no store into the buffers can reach, keeps
// what it holds in registers across the rows.
template <Interpolate kWhat, typename DrawSpan>
std::uint32_t draw_half(Edge& left, Edge& right, EdgeStart left_start, float scale, int first_row,
                        int end_row, DrawSpan draw_span) {
  std::uint32_t stepped = 0;
  if (first_row < 0) {
    stepped = static_cast<std::uint32_t>(std::min(end_row, 0) - first_row);
    step_x(left, stepped);
    step_x(right, stepped);
    first_row += static_cast<int>(stepped);
  }
  end_row = std::min(end_row, kFrameHeight);
  if (first_row >= end_row) return stepped;
  const SpanValues gradient = span_gradients<kWhat>(left, right, scale);
  const SpanValues step = edge_steps<kWhat>(left);
  left_start.rows += stepped;
  SpanValues values = edge_values<kWhat>(left, left_start, step);
  // Whether every depth of every span that starts inside the frame fits 16.16: the left edge's
  // depth is linear in the row and a span's in the column, so their ends bound them all.
  bool spans_fit = true;
  if constexpr (kWhat.depth) {
    const auto last_row = static_cast<std::int64_t>(end_row - first_row - 1);
    const std::int64_t last = values.z + last_row * step.z;
    const std::int64_t across = static_cast<std::int64_t>(kFrameWidth - 1) * gradient.z;
    const std::int64_t low = std::min(values.z, last) + std::min<std::int64_t>(across, 0);
    const std::int64_t high = std::max(values.z, last) + std::max<std::int64_t>(across, 0);
    spans_fit = fits_16_16(low) && fits_16_16(high);
  }
  // The edges' x in locals: the spans' vector stores may alias anything, which would send every
  // row's step through memory.
  float left_x = left.x, right_x = right.x;
  const float left_dxdy = left.dxdy, right_dxdy = right.dxdy;
  const int rows = end_row - first_row;
  // Where both edges keep to the frame's columns on every row, a row's ends are plain ceilings,
  // with no bounds and no cut at the frame's left edge.
  const bool within = within_columns(left_x, left_dxdy, rows) &&
                      within_columns(right_x, right_dxdy, rows);
  const auto next_row = [&]() __attribute__((always_inline)) {
    left_x += left_dxdy;
    right_x += right_dxdy;
    values.z += step.z;
    values.u += step.u;
    values.v += step.v;
  };
  if (within && spans_fit) {
    // The usual case, a half inside the frame whose depths all fit, has a loop of its own: a row
    // then has nothing to decide, not even whether it is empty, and the span drawer knows its
    // depths need no runs.
    for (int y = first_row; y < end_row; ++y, next_row()) {
      const int x_begin = static_cast<int>(std::ceil(left_x));
      const int x_end = static_cast<int>(std::ceil(right_x));
      draw_span(y, x_begin, x_end, values, gradient, true);
    }
  } else {
    for (int y = first_row; y < end_row; ++y, next_row()) {
      SpanValues start = values;
      bool fits = spans_fit;
      int x_begin, x_end;
      if (within) {
        x_begin = static_cast<int>(std::ceil(left_x));
        x_end = static_cast<int>(std::ceil(right_x));
      } else {
        x_begin = ceil_to_int(left_x);
        x_end = std::min(ceil_to_int(right_x), kFrameWidth);
        if (x_begin < 0) {
          const auto cut = static_cast<std::uint32_t>(-x_begin);
          start.z += static_cast<std::int64_t>(cut) * gradient.z;
          start.u += cut * gradient.u;
          start.v += cut * gradient.v;
          x_begin = 0;
          fits = false;  // the span starts far along the row: its own ends decide
        }
      }
      if (x_begin < x_end) draw_span(y, x_begin, x_end, start, gradient, fits);
    }
  }
  left.x = left_x;
  right.x = right_x;
  return stepped + static_cast<std::uint32_t>(rows);
}

// draw_span(row, first column, end column, values at the first column, gradients, whether its
// depths are known to fit 16.16) fills one run of pixels that lies inside the frame. The run may
// be empty, its end at or before its first column: a half inside the frame hands over every row
// as it comes, sparing each row a branch that small triangles' tips leave to chance.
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

  // The three edges' inverse heights come from one packed division, each lane rounded as a
  // division of its own would be, so that the slopes wait on one division, not three. A flat
  // edge's lane holds an infinity that nothing reads.
  using Floats4 = float __attribute__((vector_size(16)));
  const Floats4 heights = {bottom->y - top->y, middle->y - top->y, bottom->y - middle->y, 1.0f};
  const Floats4 inverse_heights = Floats4{1.0f, 1.0f, 1.0f, 1.0f} / heights;

  const float top_prestep = std::ceil(top->y) - top->y;
  Edge long_edge = edge_between<kWhat>(*top, *bottom, top_prestep, inverse_heights[0]);
  std::uint32_t long_rows = 0;  // how far the long edge has been stepped
  const int middle_row = ceil_to_int(middle->y);
  // Both short edges and both halves' gradient scales (again one packed division) are found before
  // either half draws, so that the lower half waits on no division. A half with no rows reads
  // neither its edge nor its scale.
  const float middle_prestep = std::ceil(middle->y) - middle->y;
  Edge upper_edge = edge_between<kWhat>(*top, *middle, top_prestep, inverse_heights[1]);
  Edge lower_edge = edge_between<kWhat>(*middle, *bottom, middle_prestep, inverse_heights[2]);
  // From a shared top vertex the steeper rightward slope is the right edge; towards a shared
  // bottom vertex it is the left edge.
  const bool long_right = long_edge.dxdy > upper_edge.dxdy;
  const bool long_left = long_edge.dxdy >= lower_edge.dxdy;
  Edge& upper_left = long_right ? upper_edge : long_edge;
  Edge& upper_right = long_right ? long_edge : upper_edge;
  Edge& lower_left = long_left ? long_edge : lower_edge;
  Edge& lower_right = long_left ? lower_edge : long_edge;
  const Floats4 widths = {upper_right.dxdy - upper_left.dxdy, lower_right.dxdy - lower_left.dxdy,
                          1.0f, 1.0f};
  const Floats4 scales = Floats4{kFixedOne, kFixedOne, kFixedOne, kFixedOne} / widths;

  if (middle->y > top->y) {
    if (upper_right.dxdy == upper_left.dxdy) return;  // the middle vertex lies on the long edge
    long_rows = draw_half<kWhat>(upper_left, upper_right, {*top, top_prestep, 0}, scales[0],
                                 ceil_to_int(top->y), middle_row, draw_span);
  }
  if (bottom->y > middle->y) {
    if (lower_right.dxdy == lower_left.dxdy) return;
    const EdgeStart left_start = long_left ? EdgeStart{*top, top_prestep, long_rows}
                                           : EdgeStart{*middle, middle_prestep, 0};
    draw_half<kWhat>(lower_left, lower_right, left_start, scales[1], middle_row,
                     ceil_to_int(bottom->y), draw_span);
  }
}

// The integer part of a 16.16 depth, rounded down.
constexpr std::int32_t depth_of(std::uint32_t z) { return static_cast<std::int32_t>(z) >> 16; }

constexpr int texel_index(std::uint32_t u, std::uint32_t v) {
  // The low 8 bits of the integer part wrap both coordinates, negative ones included.
  return static_cast<int>(((v >> 16) & 255u) << 8 | ((u >> 16) & 255u));
}

// What a textured run starts from and steps by per column, all 16.16: the depth within range
// (or held, with a step of 0) and the texture coordinates, which wrap.
struct TexturedRun {
  std::uint32_t z, dz, u, du, v, dv;
};

constexpr std::int64_t kFixedLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kFixedHighest = std::numeric_limits<std::int32_t>::max();

// The first i in 0..n with z + i dz >= target, for dz >= 0 (n if none). A falling run asks the
// same of -z and -dz.
constexpr std::int64_t first_at_least(std::int64_t z, std::int64_t dz, std::int64_t target,
                                      std::int64_t n) {
  if (z >= target) return 0;
  if (dz == 0) return n;
  return std::min(n, (target - z + dz - 1) / dz);
}

// A depth held at a limit, as a 16.16 value whose integer part is that limit.
constexpr std::uint32_t held_depth(std::int32_t limit) {
  return static_cast<std::uint32_t>(limit) << 16;
}

// Calls run(first column, end column, 16.16 depth at the first column, its step per column) for
// the runs of columns x_begin up to but not including x_end, the depth starting at z and growing
// by dz per column, each pixel's depth held within kDepthNearest .. kDepthFarthest.
// `fits` says the caller knows every depth fits 16.16 already. It, the fillers' span drawers and
// the flat depth filler's runs are inlined by force: with draw_half's two row loops the compiler
// would otherwise call them once a row.
template <typename Run>
__attribute__((always_inline)) inline void depth_runs(int x_begin, int x_end, std::int64_t z,
                                                      std::int64_t dz, bool fits, const Run& run) {
  const std::int64_t n = x_end - x_begin;
  if (fits || (fits_16_16(z) && fits_16_16(z + (n - 1) * dz))) {
    run(x_begin, x_end, static_cast<std::uint32_t>(z), static_cast<std::uint32_t>(dz));
    return;
  }
  // Columns [0, a) held at the first limit, [a, b) within 16.16, [b, n) held at the other.
  const bool rising = dz >= 0;
  const std::int64_t a = rising ? first_at_least(z, dz, kFixedLowest, n)
                                : first_at_least(-z, -dz, -kFixedHighest, n);
  const std::int64_t b = rising ? first_at_least(z, dz, kFixedHighest + 1, n)
                                : first_at_least(-z, -dz, -(kFixedLowest - 1), n);
  const std::uint32_t first_held = held_depth(rising ? kDepthNearest : kDepthFarthest);
  const std::uint32_t last_held = held_depth(rising ? kDepthFarthest : kDepthNearest);
  const int column_a = x_begin + static_cast<int>(a);
  const int column_b = x_begin + static_cast<int>(b);
  if (a > 0) run(x_begin, column_a, first_held, 0u);
  if (b > a) {
    run(column_a, column_b, static_cast<std::uint32_t>(z + a * dz), static_cast<std::uint32_t>(dz));
  }
  if (n > b) run(column_b, x_end, last_held, 0u);
}

template <typename Spans>
void fill_flat_with(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                    Pixel32 colour, FrameBuffer& frame) {
  scan_triangle<Interpolate{false, false}>(
      a, b, c, [colour, pixels = frame.data()](int y, int x_begin, int x_end, SpanValues,
                                               SpanValues, bool) {
        Spans::flat(pixels + y * kFrameWidth, x_begin, x_end, colour);
      });
}

template <typename Spans>
void fill_flat_depth_with(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                          Pixel32 colour, FrameBuffer& frame, DepthBuffer& depth) {
  scan_triangle<Interpolate{true, false}>(
      a, b, c,
      [colour, pixels = frame.data(), depths = depth.data()](
          int y, int x_begin, int x_end, SpanValues start, SpanValues gradient,
          bool fits) __attribute__((always_inline)) {
        Pixel32* row = pixels + y * kFrameWidth;
        std::int32_t* depth_row = depths + y * kFrameWidth;
        depth_runs(x_begin, x_end, start.z, gradient.z, fits,
                   [&](int first, int end, std::uint32_t z, std::uint32_t dz)
                       __attribute__((always_inline)) {
                     Spans::flat_depth(row, depth_row, first, end, z, dz, colour);
                   });
      });
}

template <typename Spans>
void fill_textured_depth_with(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                              Texture texture, FrameBuffer& frame, DepthBuffer& depth) {
  scan_triangle<Interpolate{true, true}>(
      a, b, c,
      [texels = texture.data(), pixels = frame.data(), depths = depth.data()](
          int y, int x_begin, int x_end, SpanValues start, SpanValues gradient,
          bool fits) __attribute__((always_inline)) {
        // An empty row would still fetch a group's texels, dearer than the branch.
        if (x_begin >= x_end) return;
        Pixel32* row = pixels + y * kFrameWidth;
        std::int32_t* depth_row = depths + y * kFrameWidth;
        depth_runs(x_begin, x_end, start.z, gradient.z, fits,
                   [&](int first, int end, std::uint32_t z, std::uint32_t dz) {
                     const auto skipped = static_cast<std::uint32_t>(first - x_begin);
                     const TexturedRun run{z,
                                           dz,
                                           start.u + skipped * gradient.u,
                                           gradient.u,
                                           start.v + skipped * gradient.v,
                                           gradient.v};
                     Spans::textured(row, depth_row, first, end, run, texels);
                   });
      });
}

template <typename Spans>
void fill_additive_with(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                        Pixel32 colour, FrameBuffer& frame) {
  scan_triangle<Interpolate{false, false}>(
      a, b, c, [colour, pixels = frame.data()](int y, int x_begin, int x_end, SpanValues,
                                               SpanValues, bool) {
        Spans::additive(pixels + y * kFrameWidth, x_begin, x_end, colour);
      });
}

// The four fillers over `Spans`, as the path's entry.
template <typename Spans>
constexpr RasterFillers fillers_with() {
  return {fill_flat_with<Spans>, fill_flat_depth_with<Spans>, fill_textured_depth_with<Spans>,
          fill_additive_with<Spans>};
}
