// Writes data library files: each member as its name, a zero byte, its size as unsigned 32-bit
// little-endian, then its data; members follow each other with nothing in between.
//
// Usage:
//   std::vector<std::uint8_t> library;
//   library_append(library, "logo.pcx", pcx_write_rgb(logo, 100, 35));
//   library_append(library, "intro.jpg", jpeg_bytes);  // filled by jpeg_write_memory
// or library_write({{"a.pcx", bytes_a}, {"b.jpg", bytes_b}}) for a whole list at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct LibraryMember {
  std::string name;                // 1 to 255 bytes, no zero byte; case matters to lookups
  std::vector<std::uint8_t> data;  // at most 4 GiB - 1
};

// Appends one member. Throws std::invalid_argument for a name or a size the format cannot hold.
void library_append(std::vector<std::uint8_t>& library, const std::string& name,
                    std::span<const std::uint8_t> data);

// The whole library file of the members, in their order.
std::vector<std::uint8_t> library_write(std::span<const LibraryMember> members);
