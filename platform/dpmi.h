// A DPMI host stand-in: 1 MiB of emulated conventional memory with paragraph blocks (0100h, 0101h),
// the real-mode call block and simulated real-mode interrupts (0300h), and physical address
// mapping (0800h, 0801h) of the adapter's linear frame buffer into host memory.
#pragma once

#include <cstdint>
#include <vector>

struct Machine;

inline constexpr std::uint32_t kRealMemoryBytes = 0x100000;  // what a real-mode address reaches
inline constexpr std::uint16_t kFirstFreeSegment = 0x1000;   // below: DOS, drivers and the program
inline constexpr std::uint16_t kConventionalTop = 0xA000;    // above: video memory and ROMs

// DPMI function numbers, also used to make one of them fail in tests.
enum DpmiFunction : std::uint16_t {
  kDpmiAllocateDos = 0x0100,
  kDpmiFreeDos = 0x0101,
  kDpmiSimulateInterrupt = 0x0300,
  kDpmiMapPhysical = 0x0800,
  kDpmiUnmapPhysical = 0x0801,
};

// The register block of a simulated real-mode call, in the host's 50-byte layout.
#pragma pack(push, 1)
struct RealModeCall {
  std::uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  std::uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
#pragma pack(pop)
static_assert(sizeof(RealModeCall) == 50);

inline constexpr std::uint16_t kCarryFlag = 0x0001;

// A block of conventional memory: its real-mode segment, the selector the host gave it, and where
// it lies in host memory (segment * 16 into the emulated megabyte).
struct DosBlock {
  std::uint16_t segment = 0;
  std::uint16_t selector = 0;
  std::uint16_t paragraphs = 0;
  std::uint8_t* flat = nullptr;
};

struct PhysicalMapping {
  std::uint32_t physical = 0;
  std::uint32_t size = 0;
  std::uint8_t* linear = nullptr;
};

struct Dpmi {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kRealMemoryBytes);
  std::vector<DosBlock> blocks;            // allocated blocks, sorted by segment
  std::vector<PhysicalMapping> mappings;   // live physical mappings
  std::uint16_t next_selector = 0x0100;

  // Fault injection: the function that fails (0: none) and on which of its calls (0: every call,
  // n: only the n-th since the machine was made).
  std::uint16_t failing_function = 0;
  int failing_call = 0;
  int calls[5] = {};  // calls made per function, in the order of DpmiFunction
};

// Real-mode segment:offset or 16:16 far pointer to its address in the emulated megabyte.
constexpr std::uint32_t real_flat_address(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint32_t>(segment) * 16 + offset;
}
constexpr std::uint32_t real_far_pointer_flat(std::uint32_t far_pointer) {
  return real_flat_address(static_cast<std::uint16_t>(far_pointer >> 16),
                           static_cast<std::uint16_t>(far_pointer));
}

// 0100h: a block of that many paragraphs; false when memory is used up or none was asked for.
bool dpmi_allocate_dos_memory(Dpmi& dpmi, std::uint16_t paragraphs, DosBlock& block);
// 0101h: frees the block with that selector; false when no such block is allocated.
bool dpmi_free_dos_memory(Dpmi& dpmi, std::uint16_t selector);
// Paragraphs in the largest block that could still be allocated.
std::uint16_t dpmi_largest_free_block(const Dpmi& dpmi);

// 0300h: runs the real-mode interrupt with the registers of the block (no stack words are copied)
// and writes the registers back, flags included. False when the host itself fails the call.
bool dpmi_simulate_real_mode_interrupt(Machine& machine, std::uint8_t interrupt,
                                       RealModeCall& call);

// 0800h: maps size bytes of physical memory starting at physical; null when no memory of the
// machine lies at the whole range.
std::uint8_t* dpmi_map_physical(Machine& machine, std::uint32_t physical, std::uint32_t size);
// 0801h: releases a mapping by the linear address 0800h returned.
bool dpmi_unmap_physical(Machine& machine, std::uint8_t* linear);

// The emulated bytes at a flat real-mode address, or null when [flat, flat + size) leaves the
// megabyte.
std::uint8_t* dpmi_real_pointer(Dpmi& dpmi, std::uint32_t flat, std::uint32_t size);
