// A plain scan conversion of the four fillers, written straight from their rules, against which
// the engine's fillers and renderer are compared pixel for pixel and depth for depth: both edges
// carry every quantity in float and in 16.16 and step all of them every row, and the gradients
// are found per half. Vertices outside the frame are handled as the fillers document it: rows
// above the frame are passed in one step, columns left of it by the span's gradients, and nothing
// is written outside the frame. Depth rides in 64 bits, vertex depths and steps bounded by 2^20,
// and each pixel's depth is held within -32768..32767, as the fillers keep a far triangle far.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/pixel.h"
#include "core/types.h"
#include "video/fixed.h"
#include "video/raster.h"

namespace reference {

enum class Fill { kFlat, kFlatDepth, kTextured, kAdditive };

struct Target {
  FrameBuffer& frame;
  DepthBuffer& depth;
};

struct Edge {
  float x, dxdy, dzdy, dudy, dvdy;
  std::int64_t z, z_step;
  std::uint32_t u, v, u_step, v_step;
};

constexpr float kDepthBound = 1048576.0f;  // 2^20

// trunc(z x 65536) of z held within +-2^20; NaN gives 0.
inline std::int64_t depth_fixed(float z) {
  if (z != z) return 0;
  return static_cast<std::int64_t>(std::clamp(z, -kDepthBound, kDepthBound) * kFixedOne);
}

// ceil, held within +-2^24 (NaN gives an empty range), as the fillers bound their rows and columns.
inline int ceil_int(float value) {
  constexpr float kLimit = 16777216.0f;
  const float c = std::ceil(value);
  if (c >= kLimit) return static_cast<int>(kLimit);
  if (c > -kLimit) return static_cast<int>(c);
  return c < 0.0f ? -static_cast<int>(kLimit) : 0;
}

inline Edge edge(const ScreenVertex& from, const ScreenVertex& to) {
  Edge e;
  const float inverse_height = 1.0f / (to.y - from.y);
  const float prestep = std::ceil(from.y) - from.y;
  e.dxdy = (to.x - from.x) * inverse_height;
  e.dzdy = (to.z - from.z) * inverse_height;
  e.dudy = (to.u - from.u) * inverse_height;
  e.dvdy = (to.v - from.v) * inverse_height;
  e.x = from.x + prestep * e.dxdy;
  e.z = depth_fixed(from.z + prestep * e.dzdy);
  e.u = fixed_from_float(from.u + prestep * e.dudy);
  e.v = fixed_from_float(from.v + prestep * e.dvdy);
  e.z_step = depth_fixed(e.dzdy);
  e.u_step = fixed_from_float(e.dudy);
  e.v_step = fixed_from_float(e.dvdy);
  return e;
}

inline void step(Edge& e, std::uint32_t rows) {
  e.x += rows == 1 ? e.dxdy : static_cast<float>(rows) * e.dxdy;
  e.z += static_cast<std::int64_t>(rows) * e.z_step;
  e.u += rows * e.u_step;
  e.v += rows * e.v_step;
}

inline void pixel(Fill fill, Target target, int i, std::int64_t z, std::uint32_t u, std::uint32_t v,
                  Pixel32 colour, const Pixel32* texture) {
  const auto d = static_cast<std::int32_t>(std::clamp<std::int64_t>(z >> 16, -32768, 32767));
  switch (fill) {
    case Fill::kFlat: target.frame[i] = colour; break;
    case Fill::kAdditive: target.frame[i] = add_saturate(target.frame[i], colour); break;
    case Fill::kFlatDepth:
    case Fill::kTextured:
      if (d < target.depth[i]) {
        target.frame[i] = fill == Fill::kFlatDepth
                              ? colour
                              : texture[((v >> 16) & 255u) * 256u + ((u >> 16) & 255u)];
        target.depth[i] = d;
      }
      break;
  }
}

inline void half(Fill fill, Target target, Edge& left, Edge& right, int first_row, int end_row,
                 Pixel32 colour, const Pixel32* texture) {
  const float scale = kFixedOne / (right.dxdy - left.dxdy);
  const std::int64_t gz = truncate_to_int32((right.dzdy - left.dzdy) * scale);
  const auto gu = static_cast<std::uint32_t>(truncate_to_int32((right.dudy - left.dudy) * scale));
  const auto gv = static_cast<std::uint32_t>(truncate_to_int32((right.dvdy - left.dvdy) * scale));
  if (first_row < 0) {
    const auto skipped = static_cast<std::uint32_t>(std::min(end_row, 0) - first_row);
    step(left, skipped);
    step(right, skipped);
    first_row += static_cast<int>(skipped);
  }
  for (int y = first_row; y < std::min(end_row, kFrameHeight); ++y) {
    int x = ceil_int(left.x);
    const int x_end = std::min(ceil_int(right.x), kFrameWidth);
    std::int64_t z = left.z;
    std::uint32_t u = left.u, v = left.v;
    if (x < 0) {
      const auto cut = static_cast<std::uint32_t>(-x);
      z += static_cast<std::int64_t>(cut) * gz;
      u += cut * gu;
      v += cut * gv;
      x = 0;
    }
    for (; x < x_end; ++x, z += gz, u += gu, v += gv) {
      pixel(fill, target, y * kFrameWidth + x, z, u, v, colour, texture);
    }
    step(left, 1);
    step(right, 1);
  }
}

inline void triangle(Fill fill, Target target, const ScreenVertex& a, const ScreenVertex& b,
                     const ScreenVertex& c, Pixel32 colour, const Pixel32* texture = nullptr) {
  ScreenVertex top = a, middle = b, bottom = c;
  if (top.y > middle.y) std::swap(top, middle);
  if (top.y > bottom.y) std::swap(top, bottom);
  if (middle.y > bottom.y) std::swap(middle, bottom);
  if (bottom.y == top.y) return;
  for (ScreenVertex* p : {&top, &middle, &bottom}) {
    p->z = std::clamp(p->z, -kDepthBound, kDepthBound);
  }
  Edge long_edge = edge(top, bottom);
  if (middle.y > top.y) {
    Edge short_edge = edge(top, middle);
    const bool long_right = long_edge.dxdy > short_edge.dxdy;
    Edge& left = long_right ? short_edge : long_edge;
    Edge& right = long_right ? long_edge : short_edge;
    if (right.dxdy == left.dxdy) return;
    half(fill, target, left, right, ceil_int(top.y), ceil_int(middle.y), colour, texture);
  }
  if (bottom.y > middle.y) {
    Edge short_edge = edge(middle, bottom);
    const bool long_left = long_edge.dxdy >= short_edge.dxdy;
    Edge& left = long_left ? long_edge : short_edge;
    Edge& right = long_left ? short_edge : long_edge;
    if (right.dxdy == left.dxdy) return;
    half(fill, target, left, right, ceil_int(middle.y), ceil_int(bottom.y), colour, texture);
  }
}

}  // namespace reference
