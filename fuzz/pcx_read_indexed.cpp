// The input is a PCX file, read as bytes with its palette into buffers of the intensity maps' size.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzFile stream = fuzz_stream(data, size);
  if (!stream) return 0;
  std::vector<std::uint8_t> pixels(48 * 750);
  Palette palette{};
  try {
    exit_on_failure(pcx_read_indexed(stream.get(), pixels, palette));
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
