/*
 * Follows a rendered frame on its way to the display: first one pixel packed into 5:6:5, then
 * present_frame writing into an ordinary byte buffer, and last the same call against a headless
 * machine whose picture is read back. The buffer tests fill the target with kGuard beforehand, so
 * a byte that should have stayed alone shows when it changes. Expected pixels are put together
 * here byte by byte, lowest byte first, apart from the conversion being tested.
 */
#include "video/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "video/vbe.h"

namespace {

constexpr std::uint8_t kGuard = 0xA5;

TEST(Present, To565DropsLowBitsWithoutRounding) {
  struct Case {
    Pixel32 pixel;
    std::uint16_t word;
  };
  // 8, 4 and 8 are the smallest channel values that survive: each leaves a 1 in its field, 0x0800
  // + 0x0020 + 0x0001 = 0x0821. 7, 3 and 7 would also give ones if rounded to nearest, but must
  // give 0.
  const Case cases[] = {
      {pixel_rgb(255, 255, 255), 0xFFFF}, {pixel_rgb(8, 4, 8), 0x0821},
      {pixel_rgb(7, 3, 7), 0x0000},       {pixel_rgb(255, 0, 0), 0xF800},
      {pixel_rgb(0, 255, 0), 0x07E0},     {pixel_rgb(0, 0, 255, 0xFF), 0x001F},
  };
  for (const Case& c : cases) {
    std::uint8_t out[2];
    const Pixel32 source[1] = {c.pixel};
    convert_to_565(source, out);
    EXPECT_EQ(out[0] | out[1] << 8, c.word) << std::hex << c.pixel;
  }
}

// Presents into a guarded 640 x 480 buffer at each depth and checks the picture lands exactly on
// lines 40 to 439 in the display format, and that nothing else is touched.
TEST(Present, WritesTheFourHundredLinesBelowTheBandOnly) {
  FrameBuffer frame;
  for (int i = 0; i < kFramePixels; ++i)
    frame[i] = pixel_rgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                         static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(0x80 | i));
  for (int bits : {32, 24, 16}) {
    const int bytes = bits / 8;
    std::vector<std::uint8_t> screen(640 * 480 * bytes, kGuard);
    // The pointer passed in already lies past the band: 40 x 640 pixels, which is 102,400 bytes at
    // 32 bits and 51,200 at 16. The checks below work out the same offset on their own.
    Presentation presentation{screen.data() + present_top_offset(bits), bits, 0};
    present_frame(presentation, frame);
    EXPECT_EQ(presentation.presented_frames, 1);
    const std::size_t top = static_cast<std::size_t>(40) * 640 * bytes;
    const std::size_t end = top + static_cast<std::size_t>(kFramePixels) * bytes;
    EXPECT_TRUE(std::all_of(screen.begin(), screen.begin() + top, [](auto b) {
      return b == kGuard;
    })) << bits;
    EXPECT_TRUE(std::all_of(screen.begin() + end, screen.end(), [](auto b) { return b == kGuard; }))
        << bits;
    for (int i = 0; i < kFramePixels; ++i) {
      const std::uint8_t* d = screen.data() + top + static_cast<std::size_t>(i) * bytes;
      const Pixel32 p = frame[i];
      if (bits == 32) {
        ASSERT_EQ(d[0] | d[1] << 8 | d[2] << 16 | static_cast<Pixel32>(d[3]) << 24, p) << i;
      } else if (bits == 24) {
        ASSERT_TRUE(d[0] == pixel_blue(p) && d[1] == pixel_green(p) && d[2] == pixel_red(p)) << i;
      } else {
        const int word =
            (pixel_red(p) & 0xF8) << 8 | (pixel_green(p) & 0xFC) << 3 | pixel_blue(p) >> 3;
        ASSERT_EQ(d[0] | d[1] << 8, word) << i;
      }
    }
  }
}

TEST(Present, UnknownDepthWritesNothingButCounts) {
  FrameBuffer frame;
  frame.fill(pixel_rgb(1, 2, 3));
  std::vector<std::uint8_t> screen(640 * 480 * 4, kGuard);
  // Starting the count at 4 tells adding one from setting it to one.
  Presentation presentation{screen.data(), 15, 4};
  present_frame(presentation, frame);
  EXPECT_EQ(presentation.presented_frames, 5);
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](auto b) { return b == kGuard; }));
}

// The whole road: a headless machine that offers one depth, the mode chosen by the driver's rule,
// the frame presented, and the picture read back from the monitor's side.
TEST(Present, MemoryDisplayShowsTheSamePictureAtEachDepth) {
  FrameBuffer frame;
  // Colours a 5:6:5 display shows exactly: their low bits repeat their high bits.
  const Pixel32 colours[] = {pixel_rgb(0, 0, 0), pixel_rgb(255, 255, 255),
                             pixel_rgb(0x84, 0x82, 0x10), pixel_rgb(0x21, 0xC3, 0xFF)};
  // Blocks of 80 x 50 pixels; neighbours differ in colour, so a shifted row or column shows up.
  // Pixel (80, 50) gets index 1 + 1 = 2.
  for (int i = 0; i < kFramePixels; ++i) frame[i] = colours[(i / 640 / 50 + i % 640 / 80) % 4];
  for (int bits : {32, 24, 16}) {
    std::unique_ptr<Machine> machine = machine_create_memory(bits);
    ASSERT_TRUE(machine);
    Vbe vbe{machine.get()};
    VideoMode* mode = nullptr;
    // Deepest first, and the first mode found stays: with a 16-bit machine the requests for 32 and
    // 24 must leave mode null.
    for (std::uint8_t wanted : {32, 24, 16})
      if (!mode) mode = vbe_set_mode(vbe, 640, 480, wanted);
    ASSERT_TRUE(mode) << bits;
    ASSERT_EQ(mode->bits_per_pixel, bits);
    Presentation presentation{mode->frame_buffer + present_top_offset(bits), bits, 0};
    present_frame(presentation, frame);
    std::vector<Pixel32> shown(640 * 480);
    ASSERT_TRUE(display_read_picture(*machine, shown));
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // Screen row 40 shows frame row 0 and row 439 shows row 399; both bands must read as
        // black.
        const Pixel32 expected = y < 40 || y >= 440 ? 0 : frame[(y - 40) * 640 + x];
        ASSERT_EQ(shown[y * 640 + x], expected) << bits << " bits at " << x << "," << y;
      }
    vbe_restore_text_mode(vbe);
    EXPECT_FALSE(display_read_picture(*machine, shown));
  }
}

}  // namespace
