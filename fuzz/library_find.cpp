// The input is a whole library file; a few names are looked up in it.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "image/library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzScratchFile file(nullptr, 0, data, size);
  DataLibrary library;
  try {
    exit_on_failure(library_open(library, file.path.c_str()));
  } catch (const FuzzProgramExit&) {
    std::abort();  // the file was just written: not opening it is a fault of the harness
  }
  for (const char* name : {"logo.pcx", "intro.jpg", ""}) {
    try {
      exit_on_failure(library_find(library, name));
      // The stream must stand at the member's data: its first byte is readable unless the
      // member is empty and last.
      (void)std::fgetc(library.stream.get());
    } catch (const FuzzProgramExit&) {
    }
  }
  return 0;
}
