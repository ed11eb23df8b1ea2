/*
 * Exercises the VBE layer against a simulated machine, so that a mode set, a query or a failure
 * can be checked from both sides. The tests build a Machine with a chosen mode list and BIOS
 * configuration, hand its plain pointer to a Vbe, and call the vbe functions on it. They then
 * compare the returned data and the Vbe's own state with what the machine's bios and dpmi parts
 * recorded: the current mode, line length, mappings and outstanding DOS blocks. Host failures are
 * provoked through fields of the dpmi part, BIOS gaps through the configuration.
 */
#include "video/vbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace {

// Fields not passed here keep the defaults of BiosMode; tests that need a refusal, a failing
// query, a longer line or another physical address set that field on the result.
BiosMode mode(std::uint16_t number, std::uint16_t width, std::uint16_t height, std::uint8_t bits) {
  BiosMode m;
  m.number = number;
  m.width = width;
  m.height = height;
  m.bits = bits;
  return m;
}

// The modes argument replaces whatever list the configuration holds, so callers set only the other
// fields of config. The check is EXPECT because the fatal ASSERT macros of GoogleTest work only in
// functions returning void.
std::unique_ptr<Machine> machine_with(std::vector<BiosMode> modes, BiosConfig config = {}) {
  config.modes = std::move(modes);
  std::unique_ptr<Machine> machine = machine_create(DisplayKind::kMemory, std::move(config));
  EXPECT_TRUE(machine);
  return machine;
}

// Every query returns its transfer block, and the display is left as the case expects.
void expect_no_block_left(const Machine& machine) { EXPECT_TRUE(machine.dpmi.blocks.empty()); }

TEST(VbeSetMode, ReturnsTheModeFieldsAndMapsTheFrameBuffer) {
  struct Case {
    std::uint8_t bits;
    std::uint16_t number;
    std::int32_t bytes;
  };
  // The three depths pick three different mode numbers at the same size, so the depth alone
  // decides the match.
  for (const Case c : {Case{32, 0x129, 4}, Case{24, 0x112, 3}, Case{16, 0x111, 2}}) {
    std::unique_ptr<Machine> machine = machine_create_memory();
    Vbe vbe{machine.get()};
    const VideoMode* m = vbe_set_mode(vbe, 640, 480, c.bits);
    ASSERT_TRUE(m) << int(c.bits);
    EXPECT_EQ(m->mode_number, c.number);
    EXPECT_EQ(m->width, 640);
    EXPECT_EQ(m->height, 480);
    EXPECT_EQ(m->bits_per_pixel, c.bits);
    EXPECT_EQ(m->bytes_per_pixel, c.bytes);
    // The mapping starts at the first byte of video memory, so the returned address has no offset
    // in it.
    EXPECT_EQ(m->frame_buffer, machine->video_memory.data());
    EXPECT_EQ(vbe.mode_set, 1);
    EXPECT_TRUE(machine->bios.graphics);
    EXPECT_EQ(machine->bios.mode.number, c.number);
    EXPECT_EQ(machine->bios.scan_line_pixels, 640);
    // One mapping of a fixed size is made whatever the mode needs: the 4-byte and the 2-byte case
    // both expect kVbeMappedBytes.
    ASSERT_EQ(machine->dpmi.mappings.size(), 1u);
    EXPECT_EQ(machine->dpmi.mappings[0].size, kVbeMappedBytes);
    expect_no_block_left(*machine);
  }
}

// An adapter whose mode comes up with 1024-pixel lines: the mode set asks for lines of the width,
// which presentation relies on.
TEST(VbeSetMode, AsksForScanLinesOfTheWidth) {
  BiosMode wide = mode(0x111, 640, 480, 16);
  wide.scan_line_pixels = 1024;
  std::unique_ptr<Machine> machine = machine_with({wide});
  Vbe vbe{machine.get()};
  ASSERT_TRUE(vbe_set_mode(vbe, 640, 480, 16));
  EXPECT_EQ(machine->bios.scan_line_pixels, 640);

  // With the scan line function 0x4F06 missing, the mode set still succeeds and the line stays at
  // 1024 pixels, so a non-null result does not prove that lines are as long as the width.
  BiosConfig config;
  config.unsupported = {0x4F06};
  std::unique_ptr<Machine> fixed = machine_with({wide}, config);
  Vbe old{fixed.get()};
  ASSERT_TRUE(vbe_set_mode(old, 640, 480, 16)) << "the answer to the request is not examined";
  EXPECT_EQ(fixed->bios.scan_line_pixels, 1024);
}

TEST(VbeSetMode, SkipsModesThatDifferInSizeOrExactDepth) {
  // Each of the first three modes misses in one property only: 15 bits instead of 16, 400 lines
  // instead of 480, 800 columns instead of 640. Dropping any one comparison from the search would
  // return one of them instead of 0x111.
  std::unique_ptr<Machine> machine =
      machine_with({mode(0x110, 640, 480, 15), mode(0x105, 640, 400, 16), mode(0x106, 800, 480, 16),
                    mode(0x111, 640, 480, 16)});
  Vbe vbe{machine.get()};
  const VideoMode* m = vbe_set_mode(vbe, 640, 480, 16);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->mode_number, 0x111);
}

// Cases in which no mode may be set: the display stays in text mode and nothing is mapped.
TEST(VbeSetMode, YieldsNullWithoutTouchingTheDisplay) {
  struct Case {
    const char* what;
    std::vector<BiosMode> modes;
  };
  // This mode would not match 640 x 480 x 16 even if it could be read. The null result therefore
  // comes from the failed query itself, which stops the search before the good mode behind it.
  BiosMode unreadable = mode(0x120, 320, 200, 8);
  unreadable.info_fails = true;
  BiosMode refused = mode(0x111, 640, 480, 16);
  refused.set_refused = true;
  const Case cases[] = {
      {"only the terminator", {}},
      {"a failing mode-information call ends the search", {unreadable, mode(0x111, 640, 480, 16)}},
      {"a refused first match is not followed by the second",
       {refused, mode(0x112, 640, 480, 16)}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Machine> machine = machine_with(c.modes);
    Vbe vbe{machine.get()};
    EXPECT_EQ(vbe_set_mode(vbe, 640, 480, 16), nullptr) << c.what;
    EXPECT_EQ(vbe.mode_set, 0) << c.what;
    EXPECT_FALSE(machine->bios.graphics) << c.what;
    EXPECT_EQ(machine->bios.mode_sets, 0) << c.what;
    EXPECT_TRUE(machine->dpmi.mappings.empty()) << c.what;
    expect_no_block_left(*machine);
  }
}

TEST(VbeSetMode, TheEarlierOfTwoMatchingModesIsUsed) {
  BiosMode first = mode(0x140, 640, 480, 16);
  // The distinct physical address shows that the mapping uses the address reported by the chosen
  // mode, not a fixed one.
  first.physical = 0xD0000000;
  std::unique_ptr<Machine> machine = machine_with({first, mode(0x111, 640, 480, 16)});
  Vbe vbe{machine.get()};
  const VideoMode* m = vbe_set_mode(vbe, 640, 480, 16);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->mode_number, 0x140);
  EXPECT_EQ(machine->dpmi.mappings.at(0).physical, 0xD0000000u);
}

TEST(VbeSetMode, ASecondSetWithoutRestoreYieldsNullAndLeavesTheDisplay) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  Vbe vbe{machine.get()};
  ASSERT_TRUE(vbe_set_mode(vbe, 640, 480, 32));
  // The second request names a mode the machine does support, so the null comes from the mode
  // already being set. The Vbe keeps describing the 32-bit mode, and the first mapping stays in
  // place.
  EXPECT_EQ(vbe_set_mode(vbe, 640, 480, 16), nullptr);
  EXPECT_EQ(machine->bios.mode.bits, 32);
  EXPECT_EQ(machine->bios.mode_sets, 1);
  EXPECT_EQ(vbe.mode.bits_per_pixel, 32);
  EXPECT_EQ(machine->dpmi.mappings.size(), 1u);
}

TEST(VbeRestore, WorksAfterTheCallerMovedTheAddressAndDoesNothingWithoutAMode) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  Vbe vbe{machine.get()};
  vbe_restore_text_mode(vbe);  // no mode set: nothing to undo
  EXPECT_EQ(vbe.mode_set, 0);

  VideoMode* m = vbe_set_mode(vbe, 640, 480, 24);
  ASSERT_TRUE(m);
  // Moves the caller's address 40 lines down, 40 * 640 * 3 = 76800 bytes. Restoring must still
  // release the mapping, so it cannot depend on this field holding the address that was mapped.
  m->frame_buffer += 40 * 640 * 3;
  vbe_restore_text_mode(vbe);
  EXPECT_EQ(vbe.mode_set, 0);
  EXPECT_FALSE(machine->bios.graphics);
  EXPECT_TRUE(machine->dpmi.mappings.empty());
  // The machine is back where it started: a new mode can be set.
  EXPECT_TRUE(vbe_set_mode(vbe, 640, 480, 16));
}

TEST(VbeSetMode, HostFailuresYieldNullAndFreeTheTransferBlock) {
  struct Case {
    const char* what;
    std::uint16_t function;
    int call;
    bool display_switched;  // the mapping comes after the switch, which is not undone
  };
  // The call number selects which use of the function fails. In the second and fourth rows the
  // controller query has already succeeded, so those rows also prove that its block was given back
  // before or despite the later failure.
  const Case cases[] = {
      {"controller query block", kDpmiAllocateDos, 1, false},
      {"mode search block", kDpmiAllocateDos, 2, false},
      {"controller query", kDpmiSimulateInterrupt, 1, false},
      {"first mode query", kDpmiSimulateInterrupt, 2, false},
      {"frame buffer mapping", kDpmiMapPhysical, 0, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Machine> machine = machine_create_memory();
    machine->dpmi.failing_function = c.function;
    machine->dpmi.failing_call = c.call;
    Vbe vbe{machine.get()};
    EXPECT_EQ(vbe_set_mode(vbe, 640, 480, 32), nullptr) << c.what;
    EXPECT_EQ(vbe.mode_set, 0) << c.what;
    EXPECT_EQ(machine->bios.graphics, c.display_switched) << c.what;
    EXPECT_TRUE(machine->dpmi.mappings.empty()) << c.what;
    expect_no_block_left(*machine);
  }
}

TEST(VbeControllerInfo, FailsWhenConventionalMemoryIsUsedUp) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  DosBlock hog;
  // Taking the largest free block leaves too little for the query's transfer block. Once it is
  // freed, the same Vbe succeeds, so a failed query leaves no lasting state behind.
  ASSERT_TRUE(dpmi_allocate_dos_memory(machine->dpmi, dpmi_largest_free_block(machine->dpmi), hog));
  Vbe vbe{machine.get()};
  EXPECT_EQ(vbe_get_controller_info(vbe), nullptr);
  ASSERT_TRUE(dpmi_free_dos_memory(machine->dpmi, hog.selector));
  EXPECT_NE(vbe_get_controller_info(vbe), nullptr);
}

TEST(VbeControllerInfo, CopiesTheListAndStringsIntoTheArea) {
  BiosConfig config;
  config.oem = "Acme Graphics";
  config.vendor = "Acme";
  config.product = "Linear 4000";
  config.revision = "Rev B";
  std::unique_ptr<Machine> machine =
      machine_with({mode(0x111, 640, 480, 16), mode(0x101, 640, 480, 8)}, config);
  Vbe vbe{machine.get()};
  const VbeInfo* info = vbe_get_controller_info(vbe);
  ASSERT_TRUE(info);
  // The signature is four bytes with no terminating zero, hence a memory comparison and not a
  // string one.
  EXPECT_EQ(std::memcmp(info->block.data(), "VESA", 4), 0);
  EXPECT_EQ(info->version, 0x0200);
  ASSERT_EQ(info->mode_list, info->area.data());
  EXPECT_EQ(info->mode_list[0], 0x111);
  EXPECT_EQ(info->mode_list[1], 0x101);
  EXPECT_EQ(info->mode_list[2], kVbeModeListEnd);
  // Strings follow the list in order, each behind the previous one's zero.
  const char* area = reinterpret_cast<const char*>(info->area.data());
  // Two modes and the end marker take 3 * 2 = 6 bytes, so the first string starts at offset 6.
  // With 13 characters and its zero, it puts the vendor name at offset 20.
  EXPECT_EQ(info->oem_string, area + 6);
  EXPECT_STREQ(info->oem_string, "Acme Graphics");
  EXPECT_EQ(info->vendor_name, info->oem_string + config.oem.size() + 1);
  EXPECT_STREQ(info->vendor_name, "Acme");
  EXPECT_STREQ(info->product_name, "Linear 4000");
  EXPECT_STREQ(info->product_revision, "Rev B");
  expect_no_block_left(*machine);
}

TEST(VbeControllerInfo, VersionRulesForTheVbe2StringsAndTheOemQuirk) {
  struct Case {
    std::uint16_t version;
    const char* oem;
    std::uint16_t reported;
    bool vendor_strings;
  };
  const Case cases[] = {
      {0x0102, "Acme", 0x0102, false},        // VBE 1.2: three empty strings
      {0x0200, "Acme", 0x0200, true},
      {0x0300, "VORTEX 3D", 0x0102, true},    // above 2.0 with that OEM: lowered
      {0x0200, "VORTEX 3D", 0x0200, true},    // only above 2.0
      {0x0300, "VORTE", 0x0300, true},        // all six characters
      {0x0300, "vortex", 0x0300, true},       // exactly
  };
  for (const Case& c : cases) {
    BiosConfig config;
    config.version = c.version;
    config.oem = c.oem;
    config.vendor = "V";
    config.product = "P";
    config.revision = "R";
    std::unique_ptr<Machine> machine = machine_with({mode(0x111, 640, 480, 16)}, config);
    Vbe vbe{machine.get()};
    const VbeInfo* info = vbe_get_controller_info(vbe);
    ASSERT_TRUE(info) << c.oem;
    EXPECT_EQ(info->version, c.reported) << std::hex << c.version << " " << c.oem;
    // The lowered version is also written back into the raw block, low byte first: 0x0102 is
    // stored as 0x02 in byte 4 and 0x01 in byte 5.
    EXPECT_EQ(info->block[4] | info->block[5] << 8, c.reported) << c.oem;
    EXPECT_STREQ(info->oem_string, c.oem);
    // The third row reports 0x0102 yet still has its vendor strings, so the choice to read them
    // follows the version the BIOS gave, before it is lowered.
    EXPECT_STREQ(info->vendor_name, c.vendor_strings ? "V" : "");
    EXPECT_STREQ(info->product_name, c.vendor_strings ? "P" : "");
    EXPECT_STREQ(info->product_revision, c.vendor_strings ? "R" : "");
  }
}

// The list and the four strings share 1024 bytes: exactly full is fine, one byte more fails.
TEST(VbeControllerInfo, FailsWhenTheListAndStringsOverflowTheArea) {
  std::vector<BiosMode> modes;
  for (std::uint16_t i = 0; i < 400; ++i)
    modes.push_back(mode(static_cast<std::uint16_t>(0x200 + i), 320, 200, 8));
  // 802 bytes of list, 3 vendor strings of 2 bytes each: the OEM string gets the rest.
  const std::size_t room = kVbeInfoAreaBytes - 802 - 6;
  for (std::size_t extra : {0u, 1u}) {
    BiosConfig config;
    // The room is 1024 - 802 - 6 = 216 bytes. A name of 215 characters plus its zero fills it
    // exactly; 216 characters need one byte too many.
    config.oem = std::string(room - 1 + extra, 'o');
    config.vendor = "V";
    config.product = "P";
    config.revision = "R";
    std::unique_ptr<Machine> machine = machine_with(modes, config);
    Vbe vbe{machine.get()};
    EXPECT_EQ(vbe_get_controller_info(vbe) != nullptr, extra == 0) << extra;
    expect_no_block_left(*machine);
  }
  // Here the list alone overflows: 601 entries of 2 bytes are 1202 bytes. The mode set fails as
  // well, although every entry matches the request, because it depends on the controller query.
  std::unique_ptr<Machine> long_list =
      machine_with(std::vector<BiosMode>(600, mode(0x111, 640, 480, 16)));
  Vbe vbe{long_list.get()};
  EXPECT_EQ(vbe_get_controller_info(vbe), nullptr);
  EXPECT_EQ(vbe_set_mode(vbe, 640, 480, 16), nullptr);
}

TEST(VbeModeInfo, CopiesTheBlockOrFails) {
  BiosMode unreadable = mode(0x120, 320, 200, 8);
  unreadable.info_fails = true;
  std::unique_ptr<Machine> machine = machine_with({mode(0x112, 640, 480, 24), unreadable});
  Vbe vbe{machine.get()};
  std::array<std::uint8_t, kVbeModeInfoBytes> block{};
  ASSERT_EQ(vbe_get_mode_info(vbe, 0x112, block), 1);
  EXPECT_EQ(block[18] | block[19] << 8, 640);
  EXPECT_EQ(block[20] | block[21] << 8, 480);
  EXPECT_EQ(block[25], 24);
  EXPECT_EQ(block[16] | block[17] << 8, 640 * 3);  // bytes per scan line
  // The top byte is widened before the shift, since a value of 0x80 or more shifted by 24 would
  // not fit a signed int.
  const std::uint32_t physical =
      block[40] | block[41] << 8 | block[42] << 16 | static_cast<std::uint32_t>(block[43]) << 24;
  EXPECT_EQ(physical, kDefaultFrameBufferPhysical);
  EXPECT_EQ(vbe_get_mode_info(vbe, 0x120, block), 0);
  expect_no_block_left(*machine);
}

TEST(VbeWrappers, ScanLineAndDisplayStartFollowTheBios) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  Vbe vbe{machine.get()};
  ASSERT_TRUE(vbe_set_mode(vbe, 640, 480, 16));
  EXPECT_EQ(vbe_get_scan_line_length(vbe), 640);
  EXPECT_EQ(vbe_set_scan_line_length(vbe, 1024), 1);
  EXPECT_EQ(vbe_get_scan_line_length(vbe), 1024);
  EXPECT_EQ(vbe_set_display_start(vbe, 8, 100), 1);
  // Starting at -1 shows that the successful call really writes both outputs. The values 8 and 100
  // are then carried over to the second machine, where they must survive the failing call.
  std::int32_t pixel = -1, line = -1;
  EXPECT_EQ(vbe_get_display_start(vbe, pixel, line), 1);
  EXPECT_EQ(pixel, 8);
  EXPECT_EQ(line, 100);

  // A BIOS without the functions: 0, and the outputs stay as they were.
  BiosConfig config;
  config.unsupported = {0x4F06, 0x4F07};
  std::unique_ptr<Machine> bare = machine_with(bios_usual_modes(), config);
  Vbe old{bare.get()};
  // The mode set works on this BIOS too, because the refused line length request does not count as
  // a failure.
  ASSERT_TRUE(vbe_set_mode(old, 640, 480, 32));
  EXPECT_EQ(vbe_set_scan_line_length(old, 800), 0);
  EXPECT_EQ(vbe_get_scan_line_length(old), 0);
  EXPECT_EQ(vbe_set_display_start(old, 0, 1), 0);
  EXPECT_EQ(vbe_get_display_start(old, pixel, line), 0);
  EXPECT_EQ(pixel, 8);
  EXPECT_EQ(line, 100);
}

}  // namespace
