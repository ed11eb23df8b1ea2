// The input is a PCX file, stored as a library member behind a small first member and read from
// the library by both picture readers, each into a buffer of exactly the size it is given.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string head = fuzz_library_entry_head("first", 3) + "abc" +
                           fuzz_library_entry_head("p.pcx", size);
  const FuzzScratchFile file(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(),
                             data, size);
  DataLibrary library;
  try {
    exit_on_failure(library_open(library, file.path.c_str()));
  } catch (const FuzzProgramExit&) {
    std::abort();  // the file was just written
  }
  std::vector<Pixel32> picture(160 * 100);
  try {
    exit_on_failure(library_read_pcx(library, "p.pcx", picture));
  } catch (const FuzzProgramExit&) {
  }
  std::vector<std::uint8_t> pixels(160 * 100);
  Palette palette{};
  try {
    exit_on_failure(library_read_pcx_indexed(library, "p.pcx", pixels, palette));
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
