// Compositing of the frame: per-pixel blends and saturating sums on Pixel32, keyed captions,
// strips scrolling through a band of the frame, the cue fade, frame-wide copy and darken, and the
// passes that merge a rendered scene into its picture by depth.
//
// Every operation works channel by channel on blue, green and red with saturation at 0 and 255.
// The layers do not clip against the frame: every layout below is checked at compile time to lie
// inside it (each scene's header checks its own with caption_fits and strip_fits). They read only
// what their picture holds: rows a short picture lacks are left out.
#pragma once

#include <cstdint>
#include <span>

#include "core/pixel.h"
#include "core/types.h"
#include "video/depth_extent.h"

// --- Whole frame --------------------------------------------------------------------------------

// The first step of every scene over a picture: the 640 x 400 background into the frame. A shorter
// picture fills only the pixels it has.
void frame_copy(FrameBuffer& frame, std::span<const Pixel32> picture);

// Every pixel of the frame darkened by v (the fade to black of the finale).
void frame_darken(FrameBuffer& frame, std::uint8_t v);

// --- Keyed captions -----------------------------------------------------------------------------

// Which caption pixels are left out: those whose channel at `shift` equals `value`, or, with
// `equal` false, those whose channel differs from it.
struct CaptionKey {
  int shift;  // 0 blue, 8 green, 16 red
  std::uint8_t value;
  bool equal;
};

constexpr bool caption_key_holds(CaptionKey key, Pixel32 p) {
  return (((p >> key.shift) & 255u) == key.value) == key.equal;
}

// A caption picture's geometry (one page of it, for the paged pictures), where it lies in the
// frame and which of its pixels are left out.
struct CaptionLayout {
  int width;
  int height;
  int x;
  int y;
  CaptionKey key;
};

constexpr bool caption_fits(const CaptionLayout& layout) {
  return layout.width > 0 && layout.height > 0 && layout.x >= 0 && layout.y >= 0 &&
         layout.x + layout.width <= kFrameWidth && layout.y + layout.height <= kFrameHeight;
}

inline constexpr std::uint8_t kCaptionFullWeight = 255;  // a caption laid opaque

// Page `page` of a picture whose pages of layout.height rows are stacked from the top; empty when
// the picture does not reach that page.
std::span<const Pixel32> caption_page(std::span<const Pixel32> picture, const CaptionLayout& layout,
                                      int page);

// Every picture pixel that the key does not leave out is blended into the frame at
// (layout.x + column, layout.y + row) with `weight`.
void overlay_keyed(FrameBuffer& frame, std::span<const Pixel32> picture,
                   const CaptionLayout& layout, std::uint8_t weight);

// --- Strip scrollers ----------------------------------------------------------------------------

// A strip added into full-width frame rows first_row .. first_row + rows - 1, moving left by
// speed pixels per unit of scene time and repeating after `wrap` columns. The wrap is one less
// than the row length: the last stored column of each row is never shown.
struct StripLayout {
  int rows;
  int row_length;  // pixels per stored row
  int wrap;
  int first_row;
  int speed;  // pixels per unit of scene time
};

constexpr bool strip_fits(const StripLayout& layout) {
  return layout.rows > 0 && layout.first_row >= 0 &&
         layout.first_row + layout.rows <= kFrameHeight && layout.wrap > 0 &&
         layout.wrap <= layout.row_length;
}

// trunc(speed x t): how far a strip has moved at scene time t.
std::int64_t strip_offset(int speed, float t);

// Frame pixel (x, first_row + r) += strip pixel (r, (x + offset) mod wrap), saturating.
void strip_scroller(FrameBuffer& frame, std::span<const Pixel32> strip, const StripLayout& layout,
                    std::int64_t offset);

// A grey strip of 8-bit intensities added along the left edge of every frame row, moving up and
// repeating after `rows` rows: frame pixel (x, y) += byte ((y + offset) mod rows) x columns + x.
struct VerticalStripLayout {
  int columns;  // bytes per stored row, the width shown
  int rows;     // rows before the strip repeats
  int speed;    // rows per unit of scene time
};

constexpr bool vertical_strip_fits(const VerticalStripLayout& layout) {
  return layout.columns > 0 && layout.columns <= kFrameWidth && layout.rows > 0;
}

void vertical_strip(FrameBuffer& frame, std::span<const std::uint8_t> strip,
                    const VerticalStripLayout& layout, std::int64_t offset);

// --- Cue fade -----------------------------------------------------------------------------------

// Weight of a caption `age` seconds after its cue: 1 at the cue, about 127 after 0.38 s and 1 again
// from about 0.77 s on. Ages below zero count as zero.
std::uint8_t cue_fade_weight(float age);

// --- Depth post-processes -----------------------------------------------------------------------
//
// Passes that merge a rendered 3D scene with the picture under it by the depth the renderer left:
// depths beyond a threshold are fogged or blurred toward the picture; empty entries are left
// alone.

// Every depth entry back to empty, as each 3D scene leaves the buffer after its frame.
void depth_reset(DepthBuffer& depth);

// The passes that take `drawn` (where the frame's drawing wrote depths) read and empty only the
// columns it names, and leave it empty too; those without take every entry as drawn.
void depth_reset(DepthBuffer& depth, DepthExtent& drawn);

// Every pixel whose depth lies beyond `near` (and is not empty) is blended toward the picture's
// pixel with `weight`; every depth entry is then empty, in the same pass.
void depth_fog(FrameBuffer& frame, DepthBuffer& depth, std::span<const Pixel32> picture,
               std::int32_t near, std::uint8_t weight);
void depth_fog(FrameBuffer& frame, DepthBuffer& depth, DepthExtent& drawn,
               std::span<const Pixel32> picture, std::int32_t near, std::uint8_t weight);

// In place over rows 1 to 398 in memory order: a pixel whose depth z lies beyond `near` (and is
// not empty) becomes the mean of its four neighbours (those before it already blurred; left and
// right run on into the adjacent rows at the edges), then is blended toward the picture's pixel
// with weight z - near, at most 255. The depth buffer is left as it was.
void depth_blur(FrameBuffer& frame, const DepthBuffer& depth, std::span<const Pixel32> picture,
                std::int32_t near);

// depth_blur, then every depth entry empty, in the same pass (each row's entries emptied once the
// row is blurred).
void depth_blur_reset(FrameBuffer& frame, DepthBuffer& depth, std::span<const Pixel32> picture,
                      std::int32_t near);
void depth_blur_reset(FrameBuffer& frame, DepthBuffer& depth, DepthExtent& drawn,
                      std::span<const Pixel32> picture, std::int32_t near);
