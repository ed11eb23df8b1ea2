/*
 * Calls the simulated video BIOS as a DOS program would, with registers in a RealModeCall and
 * buffers in conventional memory, and checks the answers byte by byte against the VBE layout. The
 * int10 helper makes the call and hands back the changed registers, whose low 16 bits carry the
 * status: 0x004F for success, 0x014F for failure. Information calls write into a block from
 * block_for, passed by its real-mode segment; mode sets act on the machine's own state and video
 * memory.
 */
#include "platform/bios.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/dpmi.h"
#include "platform/machine.h"

namespace {

// The registers go in by value and the altered copy comes back, so a test reads results from the
// return value.
RealModeCall int10(Machine& machine, std::uint32_t eax, std::uint32_t ebx = 0,
                   std::uint32_t ecx = 0, std::uint16_t es = 0) {
  RealModeCall r{};
  r.eax = eax;
  r.ebx = ebx;
  r.ecx = ecx;
  r.es = es;
  bios_interrupt_10(machine, r);
  return r;
}

std::uint16_t ax(const RealModeCall& r) { return static_cast<std::uint16_t>(r.eax); }
std::uint32_t read32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A conventional memory block to hand the BIOS, as a caller would.
DosBlock block_for(Machine& machine) {
  // 32 paragraphs of 16 bytes make 512 bytes, the size of a VBE 2.0 controller information block.
  DosBlock block;
  EXPECT_TRUE(dpmi_allocate_dos_memory(machine.dpmi, 32, block));
  return block;
}

TEST(BiosUsualModes, OfferAllOrOnlyTheChosenTrueColourDepth) {
  struct Case {
    int only_bits;
    bool has16, has24, has32;
  };
  for (const Case c : {Case{0, true, true, true}, Case{16, true, false, false},
                       Case{24, false, true, false}, Case{32, false, false, true}}) {
    // Indexed directly by bits per pixel, hence 33 entries for depths up to 32.
    bool has[33] = {};
    int eight = 0, fifteen = 0;
    for (const BiosMode& m : bios_usual_modes(c.only_bits)) {
      if (m.width == 640 && m.height == 480) has[m.bits] = true;
      eight += m.bits == 8;
      fifteen += m.bits == 15;
    }
    EXPECT_EQ(has[16], c.has16) << c.only_bits;
    EXPECT_EQ(has[24], c.has24) << c.only_bits;
    EXPECT_EQ(has[32], c.has32) << c.only_bits;
    EXPECT_TRUE(has[8] && has[15]) << "the distractors stay, " << c.only_bits;
    EXPECT_GT(eight, 1);
    EXPECT_EQ(fifteen, 1);
  }
}

TEST(BiosControllerInfo, FarPointersReachTheRomData) {
  BiosConfig config;
  config.modes = bios_usual_modes();
  config.oem = "OEM";
  config.vendor = "Vendor";
  std::unique_ptr<Machine> machine = machine_create(DisplayKind::kMemory, config);
  ASSERT_TRUE(machine);
  for (bool vbe2 : {true, false}) {
    const DosBlock block = block_for(*machine);
    // The signature is an input as well: it must be in the block before the call, which then
    // overwrites it with "VESA".
    std::memcpy(block.flat, vbe2 ? "VBE2" : "\0\0\0\0", 4);
    const RealModeCall r = int10(*machine, 0x4F00, 0, 0, block.segment);
    EXPECT_EQ(ax(r), 0x004F);
    EXPECT_EQ(std::memcmp(block.flat, "VESA", 4), 0);
    // Follows a far pointer stored in the block: segment and offset become a flat index into the
    // machine's real-mode memory.
    const auto string_at = [&](int offset) {
      return reinterpret_cast<const char*>(machine->dpmi.memory.data() +
                                           real_far_pointer_flat(read32(block.flat + offset)));
    };
    EXPECT_EQ(read32(block.flat + 6) >> 16, kVideoRomSegment);
    EXPECT_STREQ(string_at(6), "OEM");
    const std::uint8_t* list =
        machine->dpmi.memory.data() + real_far_pointer_flat(read32(block.flat + 14));
    // The list holds 16-bit mode numbers in the order configured, and a caller finds its end only
    // by the marker checked after the loop.
    for (const BiosMode& m : config.modes) {
      EXPECT_EQ(list[0] | list[1] << 8, m.number);
      list += 2;
    }
    EXPECT_EQ(list[0] | list[1] << 8, kVbeModeListEnd);
    // Only a caller that asked with "VBE2" gets the 2.0 fields.
    if (vbe2) {
      EXPECT_STREQ(string_at(22), "Vendor");
    } else {
      EXPECT_EQ(read32(block.flat + 22), 0u);
    }
    dpmi_free_dos_memory(machine->dpmi, block.selector);
  }
}

TEST(BiosModeInfo, DescribesEachDepthInVbeLayout) {
  struct Case {
    std::uint16_t number;
    std::uint8_t bits, model;
    std::uint8_t masks[8];  // size and position of red, green, blue, reserved
  };
  // Each mask entry is a size followed by a bit position: 16-bit colour has 5 red bits from bit
  // 11, 6 green from bit 5 and 5 blue from bit 0. Model 4 is packed pixel and 6 is direct colour.
  const Case cases[] = {
      {0x101, 8, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x110, 15, 6, {5, 10, 5, 5, 5, 0, 1, 15}},
      {0x111, 16, 6, {5, 11, 6, 5, 5, 0, 0, 0}},
      {0x112, 24, 6, {8, 16, 8, 8, 8, 0, 0, 0}},
      {0x129, 32, 6, {8, 16, 8, 8, 8, 0, 8, 24}},
  };
  std::unique_ptr<Machine> machine = machine_create_memory();
  const DosBlock block = block_for(*machine);
  for (const Case& c : cases) {
    const RealModeCall r = int10(*machine, 0x4F01, 0, c.number, block.segment);
    ASSERT_EQ(ax(r), 0x004F) << c.number;
    const std::uint8_t* b = block.flat;
    EXPECT_TRUE(b[0] & 0x80) << "linear frame buffer available";
    EXPECT_EQ(b[16] | b[17] << 8, 640 * ((c.bits + 7) / 8)) << c.number;
    EXPECT_EQ(b[18] | b[19] << 8, 640);
    EXPECT_EQ(b[20] | b[21] << 8, 480);
    EXPECT_EQ(b[25], c.bits);
    EXPECT_EQ(b[27], c.model);
    EXPECT_EQ(std::memcmp(b + 31, c.masks, 8), 0) << c.number;
    EXPECT_EQ(read32(b + 40), kDefaultFrameBufferPhysical);
  }
  EXPECT_EQ(ax(int10(*machine, 0x4F01, 0, 0x1FF, block.segment)), 0x014F) << "unknown mode";
}

TEST(BiosModeSet, LinearFrameBufferOnlyAndTextModeBack) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  // Bit 0x4000 asks for the linear frame buffer; mode 0x111 without it is refused.
  EXPECT_EQ(ax(int10(*machine, 0x4F02, 0x0111)), 0x014F) << "banked windows are not offered";
  EXPECT_EQ(ax(int10(*machine, 0x4F02, 0x4155)), 0x014F) << "unknown mode";
  EXPECT_FALSE(machine->bios.graphics);

  machine->video_memory[100] = 7;
  // 0xC111 is mode 0x111 with 0x4000 for the linear buffer and 0x8000 to leave video memory as it
  // is. The marker byte at 100 shows whether a mode set cleared it.
  EXPECT_EQ(ax(int10(*machine, 0x4F02, 0xC111)), 0x004F);  // keep the memory
  EXPECT_EQ(machine->video_memory[100], 7);
  EXPECT_EQ(machine->bios.mode.bits, 16);
  EXPECT_EQ(ax(int10(*machine, 0x4F02, 0x4112)), 0x004F);  // clear it
  EXPECT_EQ(machine->video_memory[100], 0);
  EXPECT_EQ(machine->bios.mode.bits, 24);
  // The plain BIOS mode set, function 0 with text mode 3, has no VBE status to check.
  int10(*machine, 0x0003);
  EXPECT_FALSE(machine->bios.graphics);
}

TEST(BiosInstall, DataThatDoesNotFitTheRomMakesNoMachine) {
  BiosConfig config;
  // Longer than the 65,536 bytes that a 16-bit offset can reach within one segment.
  config.oem = std::string(70000, 'x');
  EXPECT_EQ(machine_create(DisplayKind::kMemory, config), nullptr);
}

}  // namespace
