// The data library "auto": every picture and scene of the run, generated from our own source.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assets/library_writer.h"

// The pictures of the run as library members, painted, encoded and in their stored order (which is
// not the order the demo loads them in, so that every lookup has to scan).
std::vector<LibraryMember> artwork_members();

// The whole library file, byte for byte the same on every call.
std::vector<std::uint8_t> library_build();
