// Depth-tested lines: one pixel wide, Bresenham-stepped, with depth interpolated along them.
// Clips itself to the frame pixel by pixel.
#pragma once

#include <cstdint>

#include "core/types.h"

// Draws from (x0, y0) to (x1, y1) inclusive. Each pixel inside the frame whose depth buffer entry
// is greater than the line's depth there receives the colour (all four bytes) and that depth,
// truncated. The depth starts at z0 and grows by (z1 - z0 + 1) / (steps) per step. A line whose
// |dx| equals |dy| counts as y-major. Returns the number of steps: the major length + 1.
std::int64_t draw_line_depth(int x0, int y0, int z0, int x1, int y1, int z1, Pixel32 colour,
                             FrameBuffer& frame, DepthBuffer& depth);
