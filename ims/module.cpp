#include "ims/module.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/input_file.h"
#include "ims/ims.h"

namespace {

// An XM's fixed header: the signature, the name, 0x1A, the tracker name, version, header size.
constexpr char kXmSignature[] = "Extended Module: ";
constexpr std::size_t kXmSignatureSize = sizeof(kXmSignature) - 1;
constexpr long kXmFixedHeaderSize = 60;
// Far above any module of 256 patterns and 128 instruments with 16-bit samples of this size.
constexpr long kLargestModuleBytes = 64L << 20;

}  // namespace

void xm_module_release(XmModule& module) {
  if (module.context == nullptr) return;
  if (module.player_started) xmp_end_player(module.context);
  if (module.loaded) xmp_release_module(module.context);
  xmp_free_context(module.context);
  module.context = nullptr;
  module.loaded = false;
  module.player_started = false;
}

std::unique_ptr<ModuleFile> module_file_create() { return std::make_unique<ModuleFile>(); }

int module_file_open(ModuleFile& file, const char* name) {
  file.file.reset(input_file_open(name));
  return file.file != nullptr;
}

void module_file_close(ModuleFile& file) { file.file.reset(); }

std::unique_ptr<XmModule> xm_module_create() { return std::make_unique<XmModule>(); }

int xm_load(XmModule& module, ModuleFile& file) {
  module_free(module);  // a module loaded before, playing or not, is replaced
  std::FILE* f = file.file.get();
  if (f == nullptr) return kXmLoadNotOpen;
  if (std::fseek(f, 0, SEEK_END) != 0) return kXmLoadReadFailed;
  const long size = std::ftell(f);
  if (size < 0 || size > kLargestModuleBytes || std::fseek(f, 0, SEEK_SET) != 0)
    return kXmLoadReadFailed;
  if (size < kXmFixedHeaderSize) return kXmLoadNotXm;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) return kXmLoadReadFailed;
  if (std::memcmp(bytes.data(), kXmSignature, kXmSignatureSize) != 0) return kXmLoadNotXm;

  module.context = xmp_create_context();
  if (module.context == nullptr) return kXmLoadRejected;
  // libxmp copies what it needs: the bytes may go once it has returned.
  if (xmp_load_module_from_memory(module.context, bytes.data(), size) != 0) {
    xm_module_release(module);
    return kXmLoadRejected;
  }
  module.loaded = true;
  return 0;
}
