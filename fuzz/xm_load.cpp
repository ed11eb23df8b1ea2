// The input is a module file, taken through the kit's module path as the demo takes it: opened,
// loaded, its samples handed to the (offline) device, then played for a short while.
#include <array>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "ims/ims.h"

namespace {

// A fraction of a second of music: enough to reach the first rows' samples and effects.
constexpr std::size_t kRenderedStereoSamples = 4096;

bool kit_ready() {
  static const bool ready = [] {
    MusicConfig config;
    music_config_defaults(config);
    config.setup_screen = false;
    config.device = MusicDevice::kOffline;
    return music_init(config) != 0;
  }();
  return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!kit_ready()) std::abort();
  const FuzzScratchFile path(nullptr, 0, data, size);
  const std::unique_ptr<ModuleFile> file = module_file_create();
  if (!module_file_open(*file, path.path.c_str())) std::abort();
  const std::unique_ptr<XmModule> module = xm_module_create();
  const int loaded = xm_load(*module, *file);
  module_file_close(*file);
  if (loaded != 0 || !module_upload_samples(*module)) return 0;
  if (module_play(*module)) {
    static std::array<std::int16_t, 2 * kRenderedStereoSamples> samples;
    music_offline_render(samples);
    (void)music_position();
    (void)music_timer();
    music_stop();
  }
  module_free(*module);
  return 0;
}
