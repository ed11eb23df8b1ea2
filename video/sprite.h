// Additive glow sprites: a 256 x 256 intensity picture scaled to any on-screen size, added in a
// colour where it lies nearer than the depth buffer. Clips itself to the frame; never writes
// depth.
#pragma once

#include <cstdint>
#include <span>

#include "core/types.h"

inline constexpr int kSpriteSize = 256;
inline constexpr int kSpritePixels = kSpriteSize * kSpriteSize;

// Intensities 0-255, row-major, rows 256 bytes apart.
using SpritePicture = std::span<const std::uint8_t, kSpritePixels>;

// Stamps the sprite width x height pixels large, centred on (centre_x, centre_y): each pixel whose
// depth buffer entry is greater than `depth` gains (intensity x multiplier) >> 8 on red, green
// and blue, each channel at most 255; its fourth byte is kept. Multipliers are 0-255 (others
// are held to that range); a width or height of 0 or less draws nothing.
void draw_sprite_additive(SpritePicture sprite, FrameBuffer& frame, const DepthBuffer& depth_buffer,
                          int width, int height, int centre_x, int centre_y, int depth, int red,
                          int green, int blue);
