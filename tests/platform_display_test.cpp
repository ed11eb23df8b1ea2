/*
 * Sets a graphics mode through the BIOS, writes pixels straight into video memory and checks the
 * 32-bit picture that display_read_picture makes of them. The reader depends on the BIOS state, so
 * the mode, line length and display start must be set before a picture is read.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/machine.h"

namespace {

void set_mode(Machine& machine, std::uint16_t number) {
  RealModeCall r{};
  r.eax = 0x4F02;
  // Adds the linear frame buffer bit to the mode number.
  r.ebx = 0x4000u | number;
  bios_interrupt_10(machine, r);
  ASSERT_EQ(r.eax & 0xFFFF, 0x004Fu);
}

// One pixel written in each format at a known place comes back as the same colour.
TEST(DisplayMemory, ReadsEachFormatBackAsPixel32) {
  struct Case {
    std::uint16_t mode;
    std::vector<std::uint8_t> bytes;
    Pixel32 shown;
  };
  // Bytes are stored low first. For 0x21, 0x84 the 16-bit value is 0x8421: red 10000 widens to
  // 10000100 (0x84), green 100001 to 10000110 (0x86) and blue 00001 to 00001000 (0x08).
  const Case cases[] = {
      {0x129, {0x30, 0x20, 0x10, 0xEE}, pixel_rgb(0x10, 0x20, 0x30)},  // fourth byte not shown
      {0x112, {0x30, 0x20, 0x10}, pixel_rgb(0x10, 0x20, 0x30)},
      {0x111, {0x1F, 0xF8}, pixel_rgb(0xFF, 0x00, 0xFF)},
      {0x111, {0xE0, 0x07}, pixel_rgb(0x00, 0xFF, 0x00)},
      {0x111, {0x21, 0x84}, pixel_rgb(0x84, 0x86, 0x08)},  // low bits repeat the high ones
      {0x110, {0x00, 0x7C}, pixel_rgb(0xFF, 0x00, 0x00)},
      {0x101, {0x80}, pixel_rgb(0x80, 0x80, 0x80)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Machine> machine = machine_create_memory();
    set_mode(*machine, c.mode);
    const std::size_t bytes = c.bytes.size();  // one pixel
    const std::size_t at = (7 * 640 + 5) * bytes;
    std::copy(c.bytes.begin(), c.bytes.end(),
              machine->video_memory.begin() + static_cast<std::ptrdiff_t>(at));
    // Filled with 1 rather than 0, so the black neighbour checked below proves that the reader
    // wrote it.
    std::vector<Pixel32> shown(640 * 480, 1);
    ASSERT_TRUE(display_read_picture(*machine, shown));
    EXPECT_EQ(shown[7 * 640 + 5], c.shown) << std::hex << c.mode;
    EXPECT_EQ(shown[7 * 640 + 4], 0u);
  }
}

TEST(DisplayMemory, FollowsScanLineLengthAndDisplayStart) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  set_mode(*machine, 0x111);
  RealModeCall pitch{};
  pitch.eax = 0x4F06;
  // The line length is given in pixels, so lines in this 16-bit mode become 2,048 bytes apart.
  pitch.ecx = 1024;
  bios_interrupt_10(*machine, pitch);
  RealModeCall start{};
  start.eax = 0x4F07;
  start.ecx = 16;
  start.edx = 3;
  bios_interrupt_10(*machine, start);
  ASSERT_EQ(start.eax & 0xFFFF, 0x004Fu);
  // Display pixel (2, 1) lies at line 3 + 1, pixel 16 + 2 of 1024-pixel lines.
  const std::size_t at = ((3 + 1) * 1024 + 16 + 2) * 2;
  machine->video_memory[at] = 0xFF;
  machine->video_memory[at + 1] = 0xFF;
  std::vector<Pixel32> shown(640 * 480);
  ASSERT_TRUE(display_read_picture(*machine, shown));
  EXPECT_EQ(shown[1 * 640 + 2], pixel_rgb(255, 255, 255));
  // Exactly one white pixel: a wrong line length or start could otherwise show it elsewhere as
  // well.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), pixel_rgb(255, 255, 255)), 1);
  // A start that would show memory past the adapter's is refused.
  start.eax = 0x4F07;
  // The call structure is reused, so its registers are set again for the second request.
  start.ebx = 0;
  start.ecx = 0;
  start.edx = 4000;
  bios_interrupt_10(*machine, start);
  EXPECT_EQ(start.eax & 0xFFFF, 0x014Fu);
}

TEST(DisplayMemory, NothingToReadInTextModeOrIntoTheWrongSize) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  std::vector<Pixel32> shown(640 * 480);
  EXPECT_FALSE(display_read_picture(*machine, shown));
  set_mode(*machine, 0x129);
  // 80 lines short of the 640 by 480 mode; the size must match the mode's picture.
  std::vector<Pixel32> small(640 * 400);
  EXPECT_FALSE(display_read_picture(*machine, small));
  EXPECT_TRUE(display_read_picture(*machine, shown));
}

}  // namespace
