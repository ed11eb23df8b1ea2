/*
 * Plays the DPMI host over the machine's own vectors: DOS memory is carved from an emulated
 * megabyte, and physical mappings are pointers straight into the adapter's memory. Free space is
 * never stored; both the allocator and the size query derive it from the gaps in the
 * segment-ordered block list. Each host call first passes the failure injection, which counts it
 * whatever its outcome.
 */
#include "platform/dpmi.h"

#include <algorithm>

#include "platform/bios.h"
#include "platform/machine.h"

namespace {

constexpr std::uint8_t kVideoInterrupt = 0x10;

int function_slot(std::uint16_t function) {
  switch (function) {
    case kDpmiAllocateDos: return 0;
    case kDpmiFreeDos: return 1;
    case kDpmiSimulateInterrupt: return 2;
    case kDpmiMapPhysical: return 3;
    default: return 4;
  }
}

// Counts the call and tells whether fault injection makes it fail.
bool injected_failure(Dpmi& dpmi, std::uint16_t function) {
  int& count = dpmi.calls[function_slot(function)];
  // Counted before the comparison, so the first call is number 1 and 0 stays free to mean every
  // call.
  ++count;
  if (dpmi.failing_function != function) return false;
  return dpmi.failing_call == 0 || dpmi.failing_call == count;
}

}  // namespace

std::uint8_t* dpmi_real_pointer(Dpmi& dpmi, std::uint32_t flat, std::uint32_t size) {
  // Testing flat first keeps the subtraction from wrapping. An empty range at exactly 100000h
  // passes and yields the end pointer, which must not be read.
  if (flat > kRealMemoryBytes || size > kRealMemoryBytes - flat) return nullptr;
  return dpmi.memory.data() + flat;
}

std::uint16_t dpmi_largest_free_block(const Dpmi& dpmi) {
  std::uint32_t largest = 0;
  std::uint32_t start = kFirstFreeSegment;
  for (const DosBlock& block : dpmi.blocks) {
    largest = std::max(largest, static_cast<std::uint32_t>(block.segment) - start);
    start = static_cast<std::uint32_t>(block.segment) + block.paragraphs;
  }
  // The tail above the last block counts as well; with no blocks it is A000h - 1000h = 9000h
  // paragraphs.
  largest = std::max(largest, kConventionalTop - start);
  return static_cast<std::uint16_t>(largest);
}

bool dpmi_allocate_dos_memory(Dpmi& dpmi, std::uint16_t paragraphs, DosBlock& block) {
  if (injected_failure(dpmi, kDpmiAllocateDos) || paragraphs == 0) return false;
  // First fit between the blocks, which are kept in segment order.
  std::uint32_t start = kFirstFreeSegment;
  auto place = dpmi.blocks.begin();
  for (; place != dpmi.blocks.end(); ++place) {
    // With blocks at 1000h (10h long) and 1020h, a request for 10h finds gap 0, moves start to
    // 1010h, then finds a gap of 10h and stops before the second block.
    if (place->segment - start >= paragraphs) break;
    start = static_cast<std::uint32_t>(place->segment) + place->paragraphs;
  }
  if (place == dpmi.blocks.end() && kConventionalTop - start < paragraphs) return false;
  block.segment = static_cast<std::uint16_t>(start);
  block.selector = dpmi.next_selector;
  dpmi.next_selector = static_cast<std::uint16_t>(dpmi.next_selector + 8);
  block.paragraphs = paragraphs;
  // Points into the memory vector, so that vector must not be resized while blocks are in use.
  block.flat = dpmi.memory.data() + real_flat_address(block.segment, 0);
  // Inserting at the gap keeps the segment order on which the unsigned gap subtractions depend.
  dpmi.blocks.insert(place, block);
  return true;
}

bool dpmi_free_dos_memory(Dpmi& dpmi, std::uint16_t selector) {
  if (injected_failure(dpmi, kDpmiFreeDos)) return false;
  auto found = std::find_if(dpmi.blocks.begin(), dpmi.blocks.end(),
                            [selector](const DosBlock& b) { return b.selector == selector; });
  if (found == dpmi.blocks.end()) return false;
  dpmi.blocks.erase(found);
  return true;
}

bool dpmi_simulate_real_mode_interrupt(Machine& machine, std::uint8_t interrupt,
                                       RealModeCall& call) {
  if (injected_failure(machine.dpmi, kDpmiSimulateInterrupt)) return false;
  // Only the video BIOS is behind this machine's interrupts.
  if (interrupt != kVideoInterrupt) return false;
  bios_interrupt_10(machine, call);
  return true;
}

std::uint8_t* dpmi_map_physical(Machine& machine, std::uint32_t physical, std::uint32_t size) {
  if (injected_failure(machine.dpmi, kDpmiMapPhysical) || size == 0) return nullptr;
  // The adapter decodes its memory at the frame buffer address of the mode it shows.
  if (!machine.bios.graphics) return nullptr;
  // 64-bit sums, so a range reaching past 4 GiB cannot wrap round and pass the check.
  const std::uint64_t base = machine.bios.mode.physical;
  const std::uint64_t end = base + machine.video_memory.size();
  if (physical < base || static_cast<std::uint64_t>(physical) + size > end) return nullptr;
  std::uint8_t* linear = machine.video_memory.data() + (physical - base);
  machine.dpmi.mappings.push_back({physical, size, linear});
  return linear;
}

bool dpmi_unmap_physical(Machine& machine, std::uint8_t* linear) {
  Dpmi& dpmi = machine.dpmi;
  if (injected_failure(dpmi, kDpmiUnmapPhysical)) return false;
  // Mapping the same address twice leaves two records; each unmap removes one.
  auto found = std::find_if(dpmi.mappings.begin(), dpmi.mappings.end(),
                            [linear](const PhysicalMapping& m) { return m.linear == linear; });
  if (found == dpmi.mappings.end()) return false;
  dpmi.mappings.erase(found);
  return true;
}
