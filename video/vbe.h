// VESA BIOS Extensions 2.0 access: the controller and mode information, the switch into a
// 640x480-style linear-frame-buffer mode and back to text mode, scan line length and display
// start. Every call goes through the machine's DPMI host and video BIOS (platform/machine.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/dpmi.h"

struct Machine;

inline constexpr int kVbeInfoBlockBytes = 512;
inline constexpr int kVbeInfoAreaBytes = 1024;  // room for the copied mode list and strings
inline constexpr int kVbeModeInfoBytes = 256;

// The controller information block as copied from the BIOS, with the mode list and the strings its
// far pointers reach copied into the area behind it. A host pointer does not fit a 32-bit field, so
// the copies are reached through the pointer fields below; the block keeps the BIOS's far pointers.
struct VbeInfo {
  std::array<std::uint8_t, kVbeInfoBlockBytes> block{};  // VBE layout; version lowered by the quirk
  // Mode list first, then the strings (written through char pointers).
  std::array<std::uint16_t, kVbeInfoAreaBytes / 2> area{};
  std::uint16_t version = 0;              // BCD, as in the block
  const std::uint16_t* mode_list = nullptr;  // in area, ends with 0xFFFF
  const char* oem_string = nullptr;
  const char* vendor_name = nullptr;
  const char* product_name = nullptr;
  const char* product_revision = nullptr;
};

// The mode in use. frame_buffer is where the linear frame buffer is mapped; the caller may move
// it (to centre a picture), the restore does not depend on it.
struct VideoMode {
  std::int32_t mode_number = 0;   // without the linear-frame-buffer bit
  std::int32_t width = 0;         // pixels
  std::int32_t height = 0;
  std::int32_t bits_per_pixel = 0;
  std::int32_t bytes_per_pixel = 0;  // bits / 8, rounded down
  std::uint8_t* frame_buffer = nullptr;
};

// All VBE state; one per machine.
struct Vbe {
  Machine* machine = nullptr;
  RealModeCall call{};  // zeroed once, reused: SS:SP stays 0 so the host supplies a stack
  VbeInfo info;
  VideoMode mode;
  int mode_set = 0;                 // 1 while a mode set here is active
  std::uint8_t* mapped = nullptr;   // the linear address the mapping returned, for the restore
};

// What the mode set maps, whatever the mode needs: 4 MiB less one byte.
inline constexpr std::uint32_t kVbeMappedBytes = 0x3FFFFF;

VbeInfo* vbe_get_controller_info(Vbe& vbe);
// Copies the mode's 256-byte information block to destination; 1 on success, else 0.
int vbe_get_mode_info(Vbe& vbe, std::uint16_t mode,
                      std::span<std::uint8_t, kVbeModeInfoBytes> destination);
// The first listed mode of exactly that size and depth, set with its linear frame buffer; null when
// no mode matches, a query fails, the BIOS refuses the first match, or a mode is set already.
VideoMode* vbe_set_mode(Vbe& vbe, std::int32_t width, std::int32_t height, std::uint8_t bits);
void vbe_restore_text_mode(Vbe& vbe);

int vbe_set_scan_line_length(Vbe& vbe, std::int32_t pixels);
std::int32_t vbe_get_scan_line_length(Vbe& vbe);
int vbe_set_display_start(Vbe& vbe, std::int32_t first_pixel, std::int32_t first_line);
int vbe_get_display_start(Vbe& vbe, std::int32_t& first_pixel, std::int32_t& first_line);
