// Writes the two kinds of PCX picture the engine reads, version 5, run-length encoded, with bytes
// per line equal to the width (the engine reads rows bytes-per-line long, so no padding is added).
//
// Usage:
//   library_append(library, "logo.pcx", pcx_write_rgb(pixels, 100, 35));            // 24-bit
//   library_append(library, "kina.pcx", pcx_write_indexed(bytes, 48, 750, palette));  // 8-bit
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/types.h"

// Width and height 1 to 65,536. Both throw std::invalid_argument when the source holds fewer
// than width x height entries or a dimension is out of range.

// 8-bit paletted, one plane: one palette index per pixel, then the 256-entry palette.
std::vector<std::uint8_t> pcx_write_indexed(std::span<const std::uint8_t> indices, int width,
                                            int height, const Palette& palette);

// 24-bit, three planes: each scan line's red samples, then green, then blue. The fourth byte of
// the pixels is not stored.
std::vector<std::uint8_t> pcx_write_rgb(std::span<const Pixel32> pixels, int width, int height);
