// The ways the triangle fillers can draw their spans, all giving the same pixels and depths bit
// for bit: one pixel at a time, and on x86-64 four pixels per SSE2 register (every such
// processor has it), eight per AVX2 register or sixteen per AVX-512 register (where the processor
// says so; the textured filler keeps eight there). The fillers of raster.h take the widest path
// there is; tests and benchmarks reach each one here.
#pragma once

#include "video/raster.h"

enum class RasterPath { kPlain, kSse2, kAvx2, kAvx512 };

// The four fillers of raster.h along one path, with their signatures.
struct RasterFillers {
  void (*flat)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, Pixel32,
               FrameBuffer&);
  void (*flat_depth)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, Pixel32,
                     FrameBuffer&, DepthBuffer&);
  void (*textured_depth)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, Texture,
                         FrameBuffer&, DepthBuffer&);
  void (*additive)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, Pixel32,
                   FrameBuffer&);
};

// Whether this build and this processor have the path; kPlain is always there.
bool raster_path_available(RasterPath path);
// The path the fillers of raster.h take: the widest available.
RasterPath raster_widest_path();
// The fillers along `path`; a path that is not available gives the plain ones.
const RasterFillers& raster_fillers(RasterPath path);

// The vector fillers of x86-64 builds (raster_x86.cpp); null in any other build. The AVX2 ones
// may run only where the processor has AVX2, the AVX-512 ones only where it has AVX-512BW.
extern const RasterFillers* const kRasterFillersSse2;
extern const RasterFillers* const kRasterFillersAvx2;
extern const RasterFillers* const kRasterFillersAvx512;
