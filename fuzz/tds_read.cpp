// The input is a 3DS file, read from disk and then as a member of a library, each into a scene
// of its own (the library puts the file at an offset other than 0, as in the demo).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scene/tds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    const FuzzScratchFile file(nullptr, 0, data, size);
    const std::unique_ptr<Scene> scene = scene_create();
    try {
      scene_load_from_file(*scene, file.path.c_str());
    } catch (const FuzzProgramExit&) {
    }
  }
  // One library entry: the name, a zero and the size as 32-bit little-endian, then the file.
  std::string head = "a.3ds";
  head.push_back('\0');
  for (int shift = 0; shift < 32; shift += 8) head.push_back(static_cast<char>(size >> shift));
  const FuzzScratchFile library_file(reinterpret_cast<const std::uint8_t*>(head.data()),
                                     head.size(), data, size);
  DataLibrary library;
  const std::unique_ptr<Scene> scene = scene_create();
  try {
    library_open(library, library_file.path.c_str());
    scene_load_from_library(*scene, "a.3ds", library);
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
