// The plain span kernels, one pixel at a time, and the choice of path for the fillers of
// raster.h. The scan conversion itself is raster_scan.h, shared by every path.
#include "video/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/pixel.h"
#include "core/processor.h"
#include "core/types.h"
#include "video/fixed.h"
#include "video/raster_paths.h"

namespace {
namespace plain {

#include "video/raster_scan.h"

struct Spans {
  static void flat(Pixel32* row, int x_begin, int x_end, Pixel32 colour) {
    if (x_begin < x_end) std::fill(row + x_begin, row + x_end, colour);
  }

  static void additive(Pixel32* row, int x_begin, int x_end, Pixel32 colour) {
    for (int x = x_begin; x < x_end; ++x) row[x] = add_saturate(row[x], colour);
  }

  static void flat_depth(Pixel32* row, std::int32_t* depth_row, int x_begin, int x_end,
                         std::uint32_t z, std::uint32_t dz, Pixel32 colour) {
    for (int x = x_begin; x < x_end; ++x, z += dz) {
      const std::int32_t d = depth_of(z);
      if (d < depth_row[x]) {
        row[x] = colour;
        depth_row[x] = d;
      }
    }
  }

  static void textured(Pixel32* row, std::int32_t* depth_row, int x_begin, int x_end,
                       TexturedRun run, const Pixel32* texels) {
    for (int x = x_begin; x < x_end; ++x, run.z += run.dz, run.u += run.du, run.v += run.dv) {
      const std::int32_t d = depth_of(run.z);
      if (d < depth_row[x]) {
        row[x] = texels[texel_index(run.u, run.v)];
        depth_row[x] = d;
      }
    }
  }
};

constexpr RasterFillers kFillers = fillers_with<Spans>();

}  // namespace plain

const RasterFillers* vector_fillers(RasterPath path) {
  switch (path) {
    case RasterPath::kSse2: return kRasterFillersSse2;
    case RasterPath::kAvx2: return processor_has_avx2() ? kRasterFillersAvx2 : nullptr;
    case RasterPath::kAvx512: return processor_has_avx512bw() ? kRasterFillersAvx512 : nullptr;
    case RasterPath::kPlain: break;
  }
  return nullptr;
}

// Chosen once, on the first triangle.
const RasterFillers& widest() {
  static const RasterFillers& fillers = raster_fillers(raster_widest_path());
  return fillers;
}

}  // namespace

bool raster_path_available(RasterPath path) {
  return path == RasterPath::kPlain || vector_fillers(path) != nullptr;
}

RasterPath raster_widest_path() {
  for (const RasterPath path : {RasterPath::kAvx512, RasterPath::kAvx2, RasterPath::kSse2}) {
    if (raster_path_available(path)) return path;
  }
  return RasterPath::kPlain;
}

const RasterFillers& raster_fillers(RasterPath path) {
  const RasterFillers* fillers = vector_fillers(path);
  return fillers != nullptr ? *fillers : plain::kFillers;
}

void fill_flat(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, Pixel32 colour,
               FrameBuffer& frame) {
  widest().flat(a, b, c, colour, frame);
}

void fill_flat_depth(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                     Pixel32 colour, FrameBuffer& frame, DepthBuffer& depth) {
  widest().flat_depth(a, b, c, colour, frame, depth);
}

void fill_textured_depth(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                         Texture texture, FrameBuffer& frame, DepthBuffer& depth) {
  widest().textured_depth(a, b, c, texture, frame, depth);
}

void fill_additive(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                   Pixel32 colour, FrameBuffer& frame) {
  widest().additive(a, b, c, colour, frame);
}
