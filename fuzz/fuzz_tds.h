// What the 3DS targets share: the input loaded as the only member of a library, as the demo loads
// its scenes (the member then starts at an offset other than 0).
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scene/tds.h"

// True when the scene was read; false when the reader refused it.
inline bool fuzz_load_tds_member(Scene& scene, const std::uint8_t* data, std::size_t size) {
  const std::string head = fuzz_library_entry_head("a.3ds", size);
  const FuzzScratchFile library_file(reinterpret_cast<const std::uint8_t*>(head.data()),
                                     head.size(), data, size);
  DataLibrary library;
  try {
    exit_on_failure(library_open(library, library_file.path.c_str()));
    exit_on_failure(scene_load_from_library(scene, "a.3ds", library));
  } catch (const FuzzProgramExit&) {
    return false;
  }
  return true;
}
