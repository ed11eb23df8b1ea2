// The data library "auto": every picture and scene of the run, generated from our own source.
#pragma once

#include <cstdint>
#include <vector>

// The whole library file, byte for byte the same on every call.
std::vector<std::uint8_t> library_build();
