// Shared pixel and buffer types of the engine: the frame, the depth buffer, textures, palettes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// One pixel, stored as the little-endian word 0x00RRGGBB: in memory blue, green, red, fourth byte.
// The fourth byte carries no colour; operations either copy it or write 0, as each one says.
using Pixel32 = std::uint32_t;

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 400;
inline constexpr int kFramePixels = kFrameWidth * kFrameHeight;  // 256,000

// Empty depth entry: nothing has been drawn there. Smaller depths are nearer.
inline constexpr std::int32_t kDepthEmpty = 2147483647;

inline constexpr int kTextureSize = 256;  // textures are 256 x 256, coordinates wrap modulo 256
inline constexpr int kTexturePixels = kTextureSize * kTextureSize;  // texel (s, t) at t * 256 + s

constexpr std::uint8_t pixel_blue(Pixel32 p) { return static_cast<std::uint8_t>(p); }
constexpr std::uint8_t pixel_green(Pixel32 p) { return static_cast<std::uint8_t>(p >> 8); }
constexpr std::uint8_t pixel_red(Pixel32 p) { return static_cast<std::uint8_t>(p >> 16); }
constexpr std::uint8_t pixel_fourth(Pixel32 p) { return static_cast<std::uint8_t>(p >> 24); }

constexpr Pixel32 pixel_rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                            std::uint8_t fourth = 0) {
  return static_cast<Pixel32>(blue) | static_cast<Pixel32>(green) << 8 |
         static_cast<Pixel32>(red) << 16 | static_cast<Pixel32>(fourth) << 24;
}

// A picture is a row-major run of pixels; its owner knows width and height.
using PictureBuffer = std::span<Pixel32>;
using ConstPictureBuffer = std::span<const Pixel32>;

// The off-screen 640 x 400 picture every scene draws into; rows are 640 pixels apart.
using FrameBuffer = std::array<Pixel32, kFramePixels>;

// A texture as the fillers read it: texel (s, t) at index t x 256 + s. The pictures behind
// textures belong to their owner; this is only a view.
using Texture = std::span<const Pixel32, kTexturePixels>;

// Signed depths with the frame's layout; kDepthEmpty where nothing is drawn.
using DepthBuffer = std::array<std::int32_t, kFramePixels>;

// 256 entries of red, green, blue.
using Palette = std::array<std::uint8_t, 768>;
