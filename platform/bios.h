// A virtual video BIOS behind interrupt 10h: VBE 2.0 functions 4F00h (controller information),
// 4F01h (mode information), 4F02h (mode set, linear frame buffer only), 4F06h (scan line length),
// 4F07h (display start) and function 00h with mode 3 (text mode). Its controller data (mode list,
// OEM and vendor strings) lives in the emulated ROM and is reached through real-mode far pointers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Machine;
struct RealModeCall;

inline constexpr std::uint16_t kVbeModeListEnd = 0xFFFF;
inline constexpr std::uint16_t kVbeLinearFrameBuffer = 0x4000;  // 4F02h: BX bit 14
inline constexpr std::uint16_t kVbeModeNumberMask = 0x01FF;
inline constexpr std::uint32_t kVbeSupported = 0x4F;             // AL after a supported function
inline constexpr std::uint32_t kVideoMemoryBytes = 4 * 1024 * 1024;
inline constexpr std::uint32_t kDefaultFrameBufferPhysical = 0xE0000000;
inline constexpr std::uint16_t kVideoRomSegment = 0xC000;        // where the BIOS keeps its data
inline constexpr std::uint16_t kTextMode = 3;

struct BiosMode {
  std::uint16_t number = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bits = 0;  // 8, 15, 16, 24 or 32
  std::uint32_t physical = kDefaultFrameBufferPhysical;
  std::uint16_t scan_line_pixels = 0;  // after the mode set, until 4F06h changes it; 0: the width
  bool info_fails = false;  // 4F01h for this mode answers "not supported"
  bool set_refused = false; // 4F02h for this mode answers AH = 1
};

struct BiosConfig {
  std::uint16_t version = 0x0200;  // BCD
  std::string oem = "dimsk virtual VBE adapter";
  std::string vendor = "dimsk";
  std::string product = "virtual linear frame buffer";
  std::string revision = "1.0";
  std::vector<BiosMode> modes;     // in the order of the mode list
  std::vector<std::uint16_t> unsupported;  // AX values answered with AL != 4Fh
};

// The modes of a usual adapter: 640x400 and 640x480 at 8 bits, 640x480 at 15, 16, 24 and 32, and
// 800x600 at 8 and 16. only_bits 16, 24 or 32 keeps of the three true-colour 640x480 modes only
// that one (0 keeps all); the 8- and 15-bit modes stay, since a caller must skip them anyway.
std::vector<BiosMode> bios_usual_modes(int only_bits = 0);

// What the adapter shows now.
struct BiosState {
  bool graphics = false;            // a VBE mode is set
  BiosMode mode;                    // the mode set, while graphics
  std::uint16_t scan_line_pixels = 0;
  std::uint16_t start_pixel = 0;    // display start
  std::uint16_t start_line = 0;
  std::uint16_t rom_mode_list = 0;  // offsets of the ROM data in kVideoRomSegment
  std::uint16_t rom_oem = 0, rom_vendor = 0, rom_product = 0, rom_revision = 0;
  int mode_sets = 0;                // successful 4F02h calls, for tests
};

// Writes the mode list and the strings of the configuration into the emulated ROM. False when
// they do not fit in the ROM's 64 KiB.
bool bios_install(Machine& machine);

// The interrupt 10h service: reads and writes the registers of the block.
void bios_interrupt_10(Machine& machine, RealModeCall& registers);

// Bytes per pixel of a mode's bit depth (15 bits take 2).
int bios_bytes_per_pixel(int bits);
