// The input is a 3DS file, read from disk and then as a member of a library, each into a scene
// of its own (the library puts the file at an offset other than 0, as in the demo).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_tds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    const FuzzScratchFile file(nullptr, 0, data, size);
    const std::unique_ptr<Scene> scene = scene_create();
    try {
      exit_on_failure(scene_load_from_file(*scene, file.path.c_str()));
    } catch (const FuzzProgramExit&) {
    }
  }
  (void)fuzz_load_tds_member(*scene_create(), data, size);
  return 0;
}
