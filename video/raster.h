// Triangle fillers: flat, flat with depth, affine-textured with depth, and additive, all sharing
// one scan conversion (float edges stepped per row, 16.16 spans with per-triangle gradients).
//
// Coverage follows the top-left rule: a pixel whose centre lies exactly on a left or top edge is
// drawn, one on a right or bottom edge is not, so triangles sharing an edge cover it exactly once.
// The vertices may come in any order and either winding. The caller clips: every vertex is
// expected inside the frame (0 <= x <= 640, 0 <= y <= 400). A vertex outside it still never makes
// a filler write outside the frame or the depth buffer: such a triangle is cut at the frame's
// edges, and what remains keeps the depth and texture values of the whole triangle (up to float
// rounding of the edges where rows above the frame are skipped).
#pragma once

#include "core/types.h"

// One projected vertex, the fillers' input.
struct ScreenVertex {
  float x;  // pixels, to the right; pixel centres at integer coordinates
  float y;  // pixels, downwards
  float z;  // depth, larger is farther; the depth fillers keep its integer part; below 32768
  float u;  // texture column in texels: 256 units span the texture once
  float v;  // texture row in texels
};

// The colour, all four bytes, into every covered pixel. Reads x and y only.
void fill_flat(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, Pixel32 colour,
               FrameBuffer& frame);

// The colour where the pixel's depth (integer part, rounded down) is less than the depth
// buffer's entry, which then receives it. Equal depth does not pass. Reads x, y and z.
void fill_flat_depth(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                     Pixel32 colour, FrameBuffer& frame, DepthBuffer& depth);

// As fill_flat_depth, storing the texel at (u, v), both wrapping modulo 256, all four bytes.
// Affine mapping: no perspective correction and no filtering. Reads all five fields.
void fill_textured_depth(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                         Texture texture, FrameBuffer& frame, DepthBuffer& depth);

// Adds the colour's blue, green and red to every covered pixel, each at most 255, and sets the
// fourth byte to 0. No depth test. Reads x and y only.
void fill_additive(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                   Pixel32 colour, FrameBuffer& frame);
