// The input is a JPEG file, stored as the only member of a library and decoded from it into a
// 64 x 64 picture, so that both whole and cut-off decoding are reached.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t entry[] = {'p', 0, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                static_cast<std::uint8_t>(size >> 16),
                                static_cast<std::uint8_t>(size >> 24)};
  const FuzzScratchFile file(entry, sizeof entry, data, size);
  DataLibrary library;
  std::vector<Pixel32> picture(64 * 64);
  try {
    exit_on_failure(library_open(library, file.path.c_str()));
    tell_or_exit_on_failure(library_read_jpeg(library, "p", picture));
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
