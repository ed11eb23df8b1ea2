/*
 * Exercises the simulated DPMI services: conventional memory blocks, real-mode pointers,
 * interrupts passed to the video BIOS and mappings of the adapter's memory. The memory and pointer
 * tests need just a Dpmi, while interrupts and mappings need a whole Machine, because they depend
 * on its BIOS state. Blocks are released by selector and mappings by the pointer handed out, and a
 * second release of either is refused.
 */
#include "platform/dpmi.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/machine.h"

namespace {

TEST(DpmiDosMemory, BlocksDoNotOverlapAndMemoryRunsOut) {
  Dpmi dpmi;
  const std::uint16_t total = dpmi_largest_free_block(dpmi);
  // Sizes and segments both count 16-byte paragraphs, so subtracting two segments gives a size.
  EXPECT_EQ(total, kConventionalTop - kFirstFreeSegment);
  std::vector<DosBlock> blocks;
  DosBlock block;
  while (dpmi_allocate_dos_memory(dpmi, 0x1000, block)) blocks.push_back(block);
  ASSERT_EQ(blocks.size(), static_cast<std::size_t>(total / 0x1000));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_GE(blocks[i].segment, kFirstFreeSegment);
    EXPECT_LE(blocks[i].segment + blocks[i].paragraphs, kConventionalTop);
    EXPECT_EQ(blocks[i].flat, dpmi.memory.data() + blocks[i].segment * 16);
    if (i > 0) {
      EXPECT_GE(blocks[i].segment, blocks[i - 1].segment + blocks[i - 1].paragraphs);
    }
  }
  // What is left is smaller than a block; a smaller request still fits.
  const std::uint16_t rest = dpmi_largest_free_block(dpmi);
  // Holds only if the blocks were packed without gaps, leaving the remainder in one piece.
  EXPECT_EQ(rest, total % 0x1000);
  EXPECT_FALSE(dpmi_allocate_dos_memory(dpmi, static_cast<std::uint16_t>(rest + 1), block));
  // A request for no paragraphs is refused even though memory is free.
  EXPECT_FALSE(dpmi_allocate_dos_memory(dpmi, 0, block));

  // A freed hole in the middle is reused first.
  const DosBlock hole = blocks[2];
  ASSERT_TRUE(dpmi_free_dos_memory(dpmi, hole.selector));
  EXPECT_FALSE(dpmi_free_dos_memory(dpmi, hole.selector));
  ASSERT_TRUE(dpmi_allocate_dos_memory(dpmi, 32, block));
  EXPECT_EQ(block.segment, hole.segment);
  EXPECT_NE(block.selector, blocks[1].selector);
}

TEST(DpmiFaults, TheChosenCallOfAFunctionFails) {
  Dpmi dpmi;
  dpmi.failing_function = kDpmiAllocateDos;
  // Calls are counted from 1 and only the chosen one fails: the second allocation is refused and
  // the third succeeds.
  dpmi.failing_call = 2;
  DosBlock a, b, c;
  EXPECT_TRUE(dpmi_allocate_dos_memory(dpmi, 32, a));
  EXPECT_FALSE(dpmi_allocate_dos_memory(dpmi, 32, b));
  EXPECT_TRUE(dpmi_allocate_dos_memory(dpmi, 32, c));
  dpmi.failing_function = kDpmiFreeDos;
  dpmi.failing_call = 0;
  EXPECT_FALSE(dpmi_free_dos_memory(dpmi, a.selector));
  // Blocks a and c remain: the refused allocation added nothing and the refused free removed
  // nothing.
  EXPECT_EQ(dpmi.blocks.size(), 2u);
}

TEST(DpmiRealPointer, StaysInsideTheMegabyte) {
  Dpmi dpmi;
  // The segment counts 16 bytes: 0xC000 * 16 + 0x1234 = 0xC1234. The next case shows that the sum
  // is not wrapped at one megabyte.
  EXPECT_EQ(real_far_pointer_flat(0xC0001234), 0xC1234u);
  EXPECT_EQ(real_far_pointer_flat(0xFFFF0010), 0x100000u);  // just past the megabyte
  EXPECT_NE(dpmi_real_pointer(dpmi, kRealMemoryBytes - 2, 2), nullptr);
  EXPECT_EQ(dpmi_real_pointer(dpmi, kRealMemoryBytes - 1, 2), nullptr);
  // In 32 bits, 0xFFFFFFFF + 2 wraps round to 1, so a bounds check on the plain sum would let this
  // through.
  EXPECT_EQ(dpmi_real_pointer(dpmi, 0xFFFFFFFF, 2), nullptr);
}

TEST(DpmiSimulateInterrupt, ReachesOnlyTheVideoBios) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  RealModeCall call{};
  call.eax = 0x4F06;  // no mode set: the BIOS answers "failed"
  EXPECT_TRUE(dpmi_simulate_real_mode_interrupt(*machine, 0x10, call));
  EXPECT_EQ(call.eax & 0xFFFF, 0x014Fu);
  RealModeCall other{};
  other.eax = 0x4F06;
  EXPECT_FALSE(dpmi_simulate_real_mode_interrupt(*machine, 0x21, other));
  // A refused interrupt leaves the registers as they were.
  EXPECT_EQ(other.eax, 0x4F06u);
}

TEST(DpmiPhysicalMapping, MapsOnlyTheAdapterMemoryOfTheModeSet) {
  std::unique_ptr<Machine> machine = machine_create_memory();
  // In text mode the adapter decodes no frame buffer.
  EXPECT_EQ(dpmi_map_physical(*machine, kDefaultFrameBufferPhysical, 0x1000), nullptr);
  RealModeCall set{};
  set.eax = 0x4F02;
  set.ebx = 0x4111;
  bios_interrupt_10(*machine, set);
  ASSERT_TRUE(machine->bios.graphics);
  std::uint8_t* whole = dpmi_map_physical(*machine, kDefaultFrameBufferPhysical, kVideoMemoryBytes);
  EXPECT_EQ(whole, machine->video_memory.data());
  std::uint8_t* part = dpmi_map_physical(*machine, kDefaultFrameBufferPhysical + 0x10000, 0x100);
  EXPECT_EQ(part, machine->video_memory.data() + 0x10000);
  // One byte further on with the full size ends one byte past the adapter's memory; the next
  // request starts one byte before it. A range must lie wholly inside.
  EXPECT_EQ(dpmi_map_physical(*machine, kDefaultFrameBufferPhysical + 1, kVideoMemoryBytes),
            nullptr);
  EXPECT_EQ(dpmi_map_physical(*machine, kDefaultFrameBufferPhysical - 1, 2), nullptr);
  EXPECT_EQ(dpmi_map_physical(*machine, 0xFFFFFFFF, 2), nullptr);
  // Only the two successful requests were recorded, even though part lies inside whole.
  EXPECT_EQ(machine->dpmi.mappings.size(), 2u);
  EXPECT_TRUE(dpmi_unmap_physical(*machine, part));
  EXPECT_FALSE(dpmi_unmap_physical(*machine, part));
  EXPECT_TRUE(dpmi_unmap_physical(*machine, whole));
  EXPECT_TRUE(machine->dpmi.mappings.empty());
}

}  // namespace
