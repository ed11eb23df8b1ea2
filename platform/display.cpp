/*
 * Turns the visible part of the adapter's video memory into a picture, and passes mode changes on
 * to the window. display_view works out from machine.bios where the first visible pixel lies and
 * how far apart the rows are; display_read_picture converts row by row from there. The BIOS calls
 * display_mode_changed after updating that state, and its answer decides whether a VBE mode set
 * stands.
 */
#include "platform/display.h"

#include <bit>
#include <cstring>

#include "platform/machine.h"

namespace {

// Repeating the top bits at the bottom spreads the range fully: 31 becomes 255, 16 becomes 132,
// and 0 stays 0.
constexpr std::uint8_t expand5(std::uint32_t v) {
  return static_cast<std::uint8_t>(v << 3 | v >> 2);
}
constexpr std::uint8_t expand6(std::uint32_t v) {
  return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

// One display row in the mode's format to Pixel32, fourth byte 0: the monitor never sees it.
void read_row(const std::uint8_t* row, int bits, std::span<Pixel32> out) {
  switch (bits) {
    case 32: {
      // Blue, green, red, fourth byte is the little-endian word 0x??RRGGBB: one masked word per
      // pixel, through restrict pointers so that the loop is a plain vectorised pass.
      static_assert(std::endian::native == std::endian::little);
      const std::uint8_t* __restrict in = row;
      Pixel32* __restrict to = out.data();
      for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t word;
        // Copied rather than cast, because a row of bytes need not be aligned for a 32-bit read.
        std::memcpy(&word, in + 4 * i, sizeof word);
        to[i] = word & 0x00FFFFFFu;
      }
      return;
    }
    case 24:
      for (Pixel32& p : out) {
        // Memory holds blue, green, red, so the indices run backwards.
        p = pixel_rgb(row[2], row[1], row[0]);
        row += 3;
      }
      return;
    case 16:
      for (Pixel32& p : out) {
        const std::uint32_t w = row[0] | static_cast<std::uint32_t>(row[1]) << 8;
        p = pixel_rgb(expand5(w >> 11), expand6(w >> 5 & 63), expand5(w & 31));
        row += 2;
      }
      return;
    case 15:
      for (Pixel32& p : out) {
        const std::uint32_t w = row[0] | static_cast<std::uint32_t>(row[1]) << 8;
        p = pixel_rgb(expand5(w >> 10 & 31), expand5(w >> 5 & 31), expand5(w & 31));
        row += 2;
      }
      return;
    default:
      // The byte itself becomes a grey level; no palette is applied.
      for (Pixel32& p : out) {
        p = pixel_rgb(*row, *row, *row);
        ++row;
      }
      return;
  }
}

}  // namespace

bool display_view(const Machine& machine, DisplayView& view) {
  const BiosState& state = machine.bios;
  if (!state.graphics) return false;
  const std::size_t width = state.mode.width;
  const std::size_t height = state.mode.height;
  const std::size_t bytes = static_cast<std::size_t>(bios_bytes_per_pixel(state.mode.bits));
  const std::size_t pitch = static_cast<std::size_t>(state.scan_line_pixels) * bytes;
  const std::size_t start = state.start_line * pitch + state.start_pixel * bytes;
  // The BIOS keeps every accepted scan line length and display start inside the adapter memory.
  if (height == 0 || start + (height - 1) * pitch + width * bytes > machine.video_memory.size())
    return false;
  // Points into video memory without copying, so later writes there show through the view.
  view = {machine.video_memory.data() + start, pitch, state.mode.width, state.mode.height,
          state.mode.bits};
  return true;
}

bool display_read_picture(const Machine& machine, std::span<Pixel32> picture) {
  DisplayView view;
  if (!display_view(machine, view)) return false;
  const std::size_t width = static_cast<std::size_t>(view.width);
  // The picture has to match the mode exactly: its rows lie back to back, without the padding a
  // longer pitch leaves in video memory.
  if (picture.size() != width * static_cast<std::size_t>(view.height)) return false;
  for (std::size_t y = 0; y < static_cast<std::size_t>(view.height); ++y)
    read_row(view.first + y * view.pitch, view.bits, picture.subspan(y * width, width));
  return true;
}

bool display_mode_changed(Machine& machine) {
  // Without a window there is nothing that could refuse a mode.
  if (machine.display != DisplayKind::kWindow) return true;
  if (!machine.bios.graphics) {
    machine.window.reset();
    return true;
  }
  // False here makes set_vbe_mode go back to the earlier state.
  return display_window_set_mode(machine, machine.bios.mode);
}
