// The input is a PCX file, read into a picture of 128 x 128 pixels.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzFile stream = fuzz_stream(data, size);
  if (!stream) return 0;
  // Exactly the size it claims to be, so that the sanitizer sees any write past its end.
  std::vector<Pixel32> picture(128 * 128);
  try {
    exit_on_failure(pcx_read(stream.get(), picture));
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
