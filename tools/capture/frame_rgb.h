// The shown picture as packed 8-bit red, green, blue: what the PNG writer and the video encoder
// take.
#pragma once

#include <cstdint>
#include <span>

#include "core/types.h"

// Writes min(pixels.size(), rgb.size() / 3) pixels, three bytes each, in one pass.
void frame_to_rgb(std::span<const Pixel32> pixels, std::span<std::uint8_t> rgb);
