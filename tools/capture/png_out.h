// Writes an 8-bit RGB picture as a PNG file with libpng.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// rgb holds width x height pixels of red, green, blue, top row first. False when the file cannot
// be written.
bool png_write_rgb(const std::string& path, std::span<const std::uint8_t> rgb, int width,
                   int height);
