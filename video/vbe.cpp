#include "video/vbe.h"

#include <cstring>

#include "core/bytes.h"
#include "platform/bios.h"
#include "platform/machine.h"

namespace {

constexpr std::uint16_t kTransferParagraphs = 32;  // 512 bytes
constexpr std::uint8_t kVideoInterrupt = 0x10;
constexpr std::uint16_t kVersion20 = 0x0200;
constexpr std::uint16_t kQuirkVersion = 0x0102;
constexpr char kQuirkOem[] = "VORTEX";  // adapters whose VBE 2.0 claims do not hold

// Offsets in the controller and mode information blocks.
constexpr int kInfoVersion = 4, kInfoOem = 6, kInfoModeList = 14, kInfoVendor = 22,
              kInfoProduct = 26, kInfoRevision = 30;
constexpr int kModeWidth = 18, kModeHeight = 20, kModeBits = 25, kModePhysBase = 40;

bool supported(const RealModeCall& r) { return (r.eax & 0xFF) == kVbeSupported; }

// Interrupt 10h called directly, the way the extender passes it to the BIOS.
RealModeCall video_interrupt(Machine& machine, std::uint32_t eax, std::uint32_t ebx = 0,
                             std::uint32_t ecx = 0, std::uint32_t edx = 0) {
  RealModeCall r{};
  r.eax = eax;
  r.ebx = ebx;
  r.ecx = ecx;
  r.edx = edx;
  bios_interrupt_10(machine, r);
  return r;
}

// A VBE function that takes a conventional memory buffer at ES:DI, through DPMI 0300h.
bool call_with_buffer(Vbe& vbe, const DosBlock& block, std::uint32_t eax, std::uint32_t ebx,
                      std::uint32_t ecx) {
  RealModeCall& r = vbe.call;
  r.eax = eax;
  r.ebx = ebx;
  r.ecx = ecx;
  r.edi = 0;
  r.es = block.segment;
  return dpmi_simulate_real_mode_interrupt(*vbe.machine, kVideoInterrupt, r) && supported(r);
}

// The info area as it fills: the copies go one behind the other, never past its end, and read
// nothing outside the emulated megabyte.
struct InfoArea {
  VbeInfo& info;
  Dpmi& dpmi;
  std::size_t used = 0;  // bytes
};

char* area_bytes(InfoArea& area) { return reinterpret_cast<char*>(area.info.area.data()); }

// The zero-terminated string at a far pointer; null when it does not fit.
const char* area_copy_string(InfoArea& area, std::uint32_t far_pointer) {
  const std::uint32_t flat = real_far_pointer_flat(far_pointer);
  char* start = area_bytes(area) + area.used;
  for (std::uint32_t i = 0;; ++i) {
    const std::uint8_t* source = dpmi_real_pointer(area.dpmi, flat + i, 1);
    if (!source || area.used == kVbeInfoAreaBytes) return nullptr;
    area_bytes(area)[area.used++] = static_cast<char>(*source);
    if (*source == 0) return start;
  }
}

const char* area_empty_string(InfoArea& area) {
  if (area.used == kVbeInfoAreaBytes) return nullptr;
  char* start = area_bytes(area) + area.used;
  area_bytes(area)[area.used++] = 0;
  return start;
}

// The 16-bit mode numbers through the terminator, at the start of the area; null when they do
// not fit.
const std::uint16_t* area_copy_mode_list(InfoArea& area, std::uint32_t far_pointer) {
  const std::uint32_t flat = real_far_pointer_flat(far_pointer);
  std::uint16_t* list = area.info.area.data();
  for (std::uint32_t i = 0;; ++i) {
    const std::uint8_t* source = dpmi_real_pointer(area.dpmi, flat + 2 * i, 2);
    if (!source || area.used + 2 > kVbeInfoAreaBytes) return nullptr;
    list[i] = bytes_read_u16(source);
    area.used += 2;
    if (list[i] == kVbeModeListEnd) return list;
  }
}

// Steps 2 to 10 of the query, with the transfer block allocated.
bool read_controller_info(Vbe& vbe, const DosBlock& block) {
  std::memcpy(block.flat, "VBE2", 4);
  if (!call_with_buffer(vbe, block, 0x4F00, 0, 0)) return false;
  if (std::memcmp(block.flat, "VESA", 4) != 0) return false;
  VbeInfo& info = vbe.info;
  std::memcpy(info.block.data(), block.flat, kVbeInfoBlockBytes);
  info.version = bytes_read_u16(info.block.data() + kInfoVersion);
  InfoArea area{info, vbe.machine->dpmi};
  const std::uint8_t* b = info.block.data();
  info.mode_list = area_copy_mode_list(area, bytes_read_u32(b + kInfoModeList));
  if (!info.mode_list) return false;
  info.oem_string = area_copy_string(area, bytes_read_u32(b + kInfoOem));
  if (!info.oem_string) return false;
  if (info.version >= kVersion20) {
    info.vendor_name = area_copy_string(area, bytes_read_u32(b + kInfoVendor));
    info.product_name =
        info.vendor_name ? area_copy_string(area, bytes_read_u32(b + kInfoProduct)) : nullptr;
    info.product_revision =
        info.product_name ? area_copy_string(area, bytes_read_u32(b + kInfoRevision)) : nullptr;
  } else {
    info.vendor_name = info.product_name = info.product_revision = area_empty_string(area);
  }
  if (!info.product_revision) return false;
  if (info.version > kVersion20 && std::strncmp(info.oem_string, kQuirkOem, 6) == 0) {
    info.version = kQuirkVersion;
    bytes_write_u16(info.block.data() + kInfoVersion, kQuirkVersion);
  }
  return true;
}

}  // namespace

VbeInfo* vbe_get_controller_info(Vbe& vbe) {
  DosBlock block;
  if (!dpmi_allocate_dos_memory(vbe.machine->dpmi, kTransferParagraphs, block)) return nullptr;
  const bool ok = read_controller_info(vbe, block);
  dpmi_free_dos_memory(vbe.machine->dpmi, block.selector);
  return ok ? &vbe.info : nullptr;
}

int vbe_get_mode_info(Vbe& vbe, std::uint16_t mode,
                      std::span<std::uint8_t, kVbeModeInfoBytes> destination) {
  if (!vbe_get_controller_info(vbe)) return 0;
  DosBlock block;
  if (!dpmi_allocate_dos_memory(vbe.machine->dpmi, kTransferParagraphs, block)) return 0;
  const bool ok = call_with_buffer(vbe, block, 0x4F01, 0, mode);
  if (ok) std::memcpy(destination.data(), block.flat, kVbeModeInfoBytes);
  dpmi_free_dos_memory(vbe.machine->dpmi, block.selector);
  return ok ? 1 : 0;
}

VideoMode* vbe_set_mode(Vbe& vbe, std::int32_t width, std::int32_t height, std::uint8_t bits) {
  if (vbe.mode_set == 1) return nullptr;
  const VbeInfo* info = vbe_get_controller_info(vbe);
  if (!info) return nullptr;
  Machine& machine = *vbe.machine;
  DosBlock block;
  if (!dpmi_allocate_dos_memory(machine.dpmi, kTransferParagraphs, block)) return nullptr;
  VideoMode* result = nullptr;
  for (const std::uint16_t* entry = info->mode_list; *entry != kVbeModeListEnd; ++entry) {
    const std::uint16_t number = *entry;
    // A mode whose information cannot be read ends the search: the list is not trusted further.
    if (!call_with_buffer(vbe, block, 0x4F01, 0, number)) break;
    const std::uint8_t* mode_info = block.flat;
    if (bytes_read_u16(mode_info + kModeWidth) != width || bytes_read_u16(mode_info + kModeHeight) != height ||
        mode_info[kModeBits] != bits)
      continue;
    // The first match is the only one tried.
    const RealModeCall set = video_interrupt(machine, 0x4F02, number | kVbeLinearFrameBuffer);
    if (!supported(set) || (set.eax >> 8 & 0xFF) != 0) break;
    std::uint8_t* mapped =
        dpmi_map_physical(machine, bytes_read_u32(mode_info + kModePhysBase), kVbeMappedBytes);
    if (!mapped) break;
    vbe.mapped = mapped;
    // Rows are assumed to lie width pixels apart from here on, whatever the BIOS answers.
    video_interrupt(machine, 0x4F06, 0, static_cast<std::uint32_t>(width));
    vbe.mode_set = 1;
    const std::int32_t bytes = bits / 8;
    vbe.mode = {number, width, height, bits, bytes, mapped};
    result = &vbe.mode;
    break;
  }
  dpmi_free_dos_memory(machine.dpmi, block.selector);
  return result;
}

void vbe_restore_text_mode(Vbe& vbe) {
  if (vbe.mode_set != 1) return;
  dpmi_unmap_physical(*vbe.machine, vbe.mapped);
  video_interrupt(*vbe.machine, kTextMode);
  vbe.mapped = nullptr;
  vbe.mode_set = 0;
}

int vbe_set_scan_line_length(Vbe& vbe, std::int32_t pixels) {
  return supported(video_interrupt(*vbe.machine, 0x4F06, 0, static_cast<std::uint32_t>(pixels)))
             ? 1
             : 0;
}

std::int32_t vbe_get_scan_line_length(Vbe& vbe) {
  const RealModeCall r = video_interrupt(*vbe.machine, 0x4F06, 1);
  return supported(r) ? static_cast<std::int32_t>(r.ecx & 0xFFFF) : 0;
}

int vbe_set_display_start(Vbe& vbe, std::int32_t first_pixel, std::int32_t first_line) {
  return supported(video_interrupt(*vbe.machine, 0x4F07, 0, static_cast<std::uint32_t>(first_pixel),
                                   static_cast<std::uint32_t>(first_line)))
             ? 1 : 0;
}

int vbe_get_display_start(Vbe& vbe, std::int32_t& first_pixel, std::int32_t& first_line) {
  const RealModeCall r = video_interrupt(*vbe.machine, 0x4F07, 1);
  if (!supported(r)) return 0;
  first_pixel = static_cast<std::int32_t>(r.ecx & 0xFFFF);
  first_line = static_cast<std::int32_t>(r.edx & 0xFFFF);
  return 1;
}
