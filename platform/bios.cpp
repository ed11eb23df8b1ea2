/*
 * Serves interrupt 10h for an emulated program: bios_interrupt_10 picks a handler by AX, and the
 * handler takes its arguments from the register block and writes its answer back there or into a
 * real-mode buffer. machine.config says which modes exist and which calls are refused, while
 * machine.bios holds what is set now. bios_install has to run first, because
 * controller_information hands out the ROM offsets it stores. A successful mode set fills the
 * state that the scan line and display start calls need, and the display code later reads the same
 * state to find the picture.
 */
#include "platform/bios.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/bytes.h"
#include "platform/display.h"
#include "platform/dpmi.h"
#include "platform/machine.h"

namespace {

constexpr std::uint16_t kRomDataStart = 0x1000;  // the ROM's code lies below
constexpr std::uint32_t kControllerBlockBytes = 512;
constexpr std::uint32_t kModeBlockBytes = 256;
constexpr std::uint16_t kVbeFailed = 0x014F;     // supported, but the call failed
// AL = 4Fh says the function is supported, AH = 0 that it succeeded.
constexpr std::uint16_t kVbeDone = 0x004F;
// Bit 15 of BX in the mode set call.
constexpr std::uint16_t kDontClearMemory = 0x8000;
constexpr std::uint16_t kOemSoftwareRevision = 0x0100;
// Supported, colour, graphics, no banked windows, linear frame buffer (bits 0, 1, 3, 4, 6, 7).
constexpr std::uint16_t kModeAttributes = 0x00DB;
constexpr std::uint8_t kPackedPixelModel = 4;
constexpr std::uint8_t kDirectColourModel = 6;

std::uint16_t ax_of(const RealModeCall& r) { return static_cast<std::uint16_t>(r.eax); }
std::uint8_t bl_of(const RealModeCall& r) { return static_cast<std::uint8_t>(r.ebx); }
// The block is packed, so its fields are assigned, never bound to references.
std::uint32_t with_low16(std::uint32_t reg, std::uint32_t value) {
  // Results are 16 bits wide, so the upper half of the 32-bit register survives: 12344F02h with
  // 004Fh becomes 1234004Fh.
  return (reg & 0xFFFF0000u) | (value & 0xFFFFu);
}

// Segment in the high word, offset in the low: offset 1000h gives C0001000h.
std::uint32_t rom_far_pointer(std::uint16_t offset) {
  return static_cast<std::uint32_t>(kVideoRomSegment) << 16 | offset;
}

// Points into machine.config.modes, so the result holds only while that vector is unchanged. The
// first entry wins if a number occurs twice; null if none has it.
const BiosMode* find_mode(const Machine& machine, std::uint16_t number) {
  for (const BiosMode& mode : machine.config.modes)
    if (mode.number == number) return &mode;
  return nullptr;
}

// Sizes in bits and positions of the lowest bit, in the order mode_information copies them into
// its block.
struct ColourLayout {
  std::uint8_t red_size, red_at, green_size, green_at, blue_size, blue_at, rsvd_size, rsvd_at;
};
// At 15 bits the unused top bit is reported as reserved. Depths not listed, 8 bits among them, get
// all zeros because their pixels have no colour fields.
ColourLayout colour_layout(int bits) {
  switch (bits) {
    case 15: return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16: return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24: return {8, 16, 8, 8, 8, 0, 0, 0};
    case 32: return {8, 16, 8, 8, 8, 0, 8, 24};
    default: return {};
  }
}

void controller_information(Machine& machine, RealModeCall& r) {
  std::uint8_t* block =
      dpmi_real_pointer(machine.dpmi, real_flat_address(r.es, static_cast<std::uint16_t>(r.edi)),
                        kControllerBlockBytes);
  if (!block) {
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  // A caller that writes "VBE2" first asks for the VBE 2.0 fields.
  const bool wants_vbe2 = std::memcmp(block, "VBE2", 4) == 0;
  const BiosConfig& config = machine.config;
  const BiosState& state = machine.bios;
  // Must come after the signature test, which reads bytes this clears. Fields not filled below
  // stay zero.
  std::memset(block, 0, kControllerBlockBytes);
  std::memcpy(block, "VESA", 4);
  bytes_write_u16(block + 4, config.version);
  bytes_write_u32(block + 6, rom_far_pointer(state.rom_oem));
  bytes_write_u32(block + 10, 0);  // capabilities: fixed 6-bit DAC, VGA compatible
  bytes_write_u32(block + 14, rom_far_pointer(state.rom_mode_list));
  // Counted in 64 KiB units: 4 MiB gives 64.
  bytes_write_u16(block + 18, kVideoMemoryBytes / 65536);
  // Both conditions count: an adapter configured below version 2.0 leaves these fields zero even
  // when the caller asks for them.
  if (wants_vbe2 && config.version >= 0x0200) {
    bytes_write_u16(block + 20, kOemSoftwareRevision);
    bytes_write_u32(block + 22, rom_far_pointer(state.rom_vendor));
    bytes_write_u32(block + 26, rom_far_pointer(state.rom_product));
    bytes_write_u32(block + 30, rom_far_pointer(state.rom_revision));
  }
  r.eax = with_low16(r.eax, kVbeDone);
}

void mode_information(Machine& machine, RealModeCall& r) {
  // The mask drops the flag bits above the number, so 4112h looks up mode 112h.
  const BiosMode* mode = find_mode(machine, static_cast<std::uint16_t>(r.ecx) & kVbeModeNumberMask);
  std::uint8_t* block = dpmi_real_pointer(
      machine.dpmi, real_flat_address(r.es, static_cast<std::uint16_t>(r.edi)), kModeBlockBytes);
  if (mode && mode->info_fails) return;  // leaves AL = 01h: not supported
  if (!mode || !block) {
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  const int bytes = bios_bytes_per_pixel(mode->bits);
  // A scan_line_pixels of 0 falls back to the width through the maximum. 640 pixels at 24 bits
  // give a pitch of 1920 bytes.
  const std::uint32_t pitch =
      static_cast<std::uint32_t>(std::max(mode->scan_line_pixels, mode->width)) * bytes;
  const std::uint32_t page = pitch * mode->height;
  const ColourLayout colour = colour_layout(mode->bits);
  std::memset(block, 0, kModeBlockBytes);
  bytes_write_u16(block + 0, kModeAttributes);
  bytes_write_u16(block + 16, pitch);
  bytes_write_u16(block + 18, mode->width);
  bytes_write_u16(block + 20, mode->height);
  block[22] = 8;   // character cell
  block[23] = 16;
  block[24] = 1;   // planes
  block[25] = mode->bits;
  block[26] = 1;   // banks
  block[27] = mode->bits == 8 ? kPackedPixelModel : kDirectColourModel;
  // Further whole pictures that fit after the first, limited to what one byte holds. 640x480 at 24
  // bits takes 921600 bytes, 4 fit in 4 MiB, so 3 is stored. An empty page would divide by zero,
  // hence the test.
  block[29] = static_cast<std::uint8_t>(
      page ? std::min<std::uint32_t>(kVideoMemoryBytes / page - 1, 255) : 0);
  block[30] = 1;
  const std::uint8_t layout[8] = {colour.red_size,  colour.red_at,    colour.green_size,
                                  colour.green_at,  colour.blue_size, colour.blue_at,
                                  colour.rsvd_size, colour.rsvd_at};
  std::memcpy(block + 31, layout, sizeof layout);
  bytes_write_u32(block + 40, mode->physical);
  r.eax = with_low16(r.eax, kVbeDone);
}

void set_vbe_mode(Machine& machine, RealModeCall& r) {
  const std::uint16_t bx = static_cast<std::uint16_t>(r.ebx);
  const BiosMode* mode = find_mode(machine, bx & kVbeModeNumberMask);
  // This adapter has no banked windows: only the linear frame buffer can be asked for.
  if (!mode || mode->set_refused || !(bx & kVbeLinearFrameBuffer)) {
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  BiosState& state = machine.bios;
  // Kept so that a refusal by the display can put back the earlier mode, line length and display
  // start.
  const BiosState before = state;
  // The state is filled in before display_mode_changed is called, because that function reads the
  // new mode from it.
  state.graphics = true;
  state.mode = *mode;
  // A length chosen through 4F06h does not outlive a mode set; each one starts from the mode's
  // own.
  state.scan_line_pixels = std::max(mode->scan_line_pixels, mode->width);
  state.start_pixel = 0;
  state.start_line = 0;
  if (!(bx & kDontClearMemory))
    std::fill(machine.video_memory.begin(), machine.video_memory.end(), 0);
  if (!display_mode_changed(machine)) {
    state = before;
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  ++state.mode_sets;
  r.eax = with_low16(r.eax, kVbeDone);
}

// Bytes from one row to the next under the current line length, which can exceed the visible
// width.
std::uint32_t pitch_of(const BiosState& state) {
  return static_cast<std::uint32_t>(state.scan_line_pixels) * bios_bytes_per_pixel(state.mode.bits);
}

// BL chooses: 0 sets the length in pixels, 2 in bytes, 1 only reads it, 3 asks for the maximum.
// The first three share the answer at the end, so a caller that sets a length learns what it
// really got.
void scan_line_length(Machine& machine, RealModeCall& r) {
  BiosState& state = machine.bios;
  if (!state.graphics) {
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  const std::uint32_t bytes = bios_bytes_per_pixel(state.mode.bits);
  const std::uint8_t sub = bl_of(r);
  if (sub == 0 || sub == 2) {
    const std::uint32_t cx = static_cast<std::uint16_t>(r.ecx);
    // A byte count is rounded down to whole pixels: 1925 bytes at 24 bits become 641 pixels,
    // reported back as 1923 bytes.
    const std::uint32_t pixels = sub == 0 ? cx : cx / bytes;
    // A line has to hold the visible width, all visible rows have to fit in video memory, and the
    // byte length has to fit in BX.
    if (pixels < state.mode.width || pixels * bytes * state.mode.height > kVideoMemoryBytes ||
        pixels * bytes > 0xFFFF) {
      r.eax = with_low16(r.eax, kVbeFailed);
      return;
    }
    state.scan_line_pixels = static_cast<std::uint16_t>(pixels);
  } else if (sub == 3) {
    // The tighter of the memory and 16-bit limits. For 640x480 at 32 bits: 4194304 / 480 / 4 =
    // 2184 pixels, or 8736 bytes. The current length is not changed.
    const std::uint32_t max_pixels =
        std::min<std::uint32_t>(kVideoMemoryBytes / state.mode.height / bytes, 0xFFFF / bytes);
    r.ebx = with_low16(r.ebx, max_pixels * bytes);
    r.ecx = with_low16(r.ecx, max_pixels);
    r.eax = with_low16(r.eax, kVbeDone);
    return;
  } else if (sub != 1) {
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  r.ebx = with_low16(r.ebx, pitch_of(state));
  r.ecx = with_low16(r.ecx, state.scan_line_pixels);
  // Whole lines that fit in memory: a pitch of 2560 bytes gives 1638.
  r.edx = with_low16(r.edx, kVideoMemoryBytes / pitch_of(state));
  r.eax = with_low16(r.eax, kVbeDone);
}

void display_start(Machine& machine, RealModeCall& r) {
  BiosState& state = machine.bios;
  const std::uint8_t sub = bl_of(r);
  // BL = 80h, the set during vertical retrace, is handled like 0 and takes effect without waiting.
  if (!state.graphics || (sub != 0 && sub != 1 && sub != 0x80)) {
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  if (sub == 1) {
    r.ebx = with_low16(r.ebx, 0);
    r.ecx = with_low16(r.ecx, state.start_pixel);
    r.edx = with_low16(r.edx, state.start_line);
    r.eax = with_low16(r.eax, kVbeDone);
    return;
  }
  const std::uint32_t pixel = static_cast<std::uint16_t>(r.ecx);
  const std::uint32_t line = static_cast<std::uint16_t>(r.edx);
  const std::uint64_t last =
      static_cast<std::uint64_t>(line + state.mode.height) * pitch_of(state) +
      static_cast<std::uint64_t>(pixel) * bios_bytes_per_pixel(state.mode.bits);
  // The visible row may not run past the end of its scan line, so a line as long as the width
  // accepts only pixel 0.
  if (pixel + state.mode.width > state.scan_line_pixels || last > kVideoMemoryBytes) {
    r.eax = with_low16(r.eax, kVbeFailed);
    return;
  }
  state.start_pixel = static_cast<std::uint16_t>(pixel);
  state.start_line = static_cast<std::uint16_t>(line);
  r.eax = with_low16(r.eax, kVbeDone);
}

// Writes bytes into the ROM at the cursor; false when the ROM segment is full.
bool rom_put(Machine& machine, std::uint32_t& cursor, const void* data, std::uint32_t size,
             std::uint16_t& offset) {
  // Offsets are 16 bits, so data may end exactly at 10000h but not beyond. On failure the cursor
  // and the offset stay untouched.
  if (cursor + size > 0x10000) return false;
  std::memcpy(machine.dpmi.memory.data() + real_flat_address(kVideoRomSegment, 0) + cursor, data,
              size);
  offset = static_cast<std::uint16_t>(cursor);
  cursor += size;
  return true;
}
bool rom_put_string(Machine& machine, std::uint32_t& cursor, std::string_view text,
                    std::uint16_t& offset) {
  // A string_view need not end in a zero; the copy supplies one, and the size + 1 below stores it
  // with the text.
  std::string terminated(text);
  return rom_put(machine, cursor, terminated.c_str(),
                 static_cast<std::uint32_t>(terminated.size() + 1), offset);
}

}  // namespace

// Rounds up to whole bytes: 15 gives 22 / 8 = 2, and 24 gives 31 / 8 = 3.
int bios_bytes_per_pixel(int bits) { return (bits + 7) / 8; }

std::vector<BiosMode> bios_usual_modes(int only_bits) {
  std::vector<BiosMode> modes = {
      {0x100, 640, 400, 8},  {0x101, 640, 480, 8},  {0x103, 800, 600, 8},
      {0x110, 640, 480, 15}, {0x111, 640, 480, 16}, {0x112, 640, 480, 24},
      {0x114, 800, 600, 16}, {0x129, 640, 480, 32},
  };
  // Testing the size as well as the depth spares 800x600 at 16 bits. With 24, modes 111h and 129h
  // go and 112h stays.
  if (only_bits != 0)
    std::erase_if(modes, [only_bits](const BiosMode& m) {
      return m.width == 640 && m.height == 480 && m.bits >= 16 && m.bits != only_bits;
    });
  return modes;
}

bool bios_install(Machine& machine) {
  std::vector<std::uint8_t> list;
  for (const BiosMode& mode : machine.config.modes) bytes_append_u16(list, mode.number);
  bytes_append_u16(list, kVbeModeListEnd);
  std::uint32_t cursor = kRomDataStart;
  BiosState& state = machine.bios;
  const BiosConfig& config = machine.config;
  // Items are packed one after another, and the first that does not fit stops the chain. Eight
  // modes and the end mark take 18 bytes, so the OEM string starts at 1012h.
  return rom_put(machine, cursor, list.data(), static_cast<std::uint32_t>(list.size()),
                 state.rom_mode_list) &&
         rom_put_string(machine, cursor, config.oem, state.rom_oem) &&
         rom_put_string(machine, cursor, config.vendor, state.rom_vendor) &&
         rom_put_string(machine, cursor, config.product, state.rom_product) &&
         rom_put_string(machine, cursor, config.revision, state.rom_revision);
}

void bios_interrupt_10(Machine& machine, RealModeCall& r) {
  // A listed call returns with its registers untouched: AL keeps the function number, such as 02h,
  // which tells the caller that 4Fh is missing.
  const std::uint16_t ax = ax_of(r);
  if (std::find(machine.config.unsupported.begin(), machine.config.unsupported.end(), ax) !=
      machine.config.unsupported.end())
    return;
  switch (ax) {
    case 0x4F00: controller_information(machine, r); return;
    case 0x4F01: mode_information(machine, r); return;
    case 0x4F02: set_vbe_mode(machine, r); return;
    case 0x4F06: scan_line_length(machine, r); return;
    case 0x4F07: display_start(machine, r); return;
    default: break;
  }
  // Function 00h: the classic mode set. Only the text mode is emulated.
  if ((ax >> 8) == 0 && (ax & 0xFF) == kTextMode) {
    // Cleared before the display is told, since it decides by this flag. Scan line and display
    // start calls then fail until the next VBE mode set.
    machine.bios.graphics = false;
    display_mode_changed(machine);
  }
}
