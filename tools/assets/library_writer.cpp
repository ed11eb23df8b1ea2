/*
 * Serializes members one after another into a growing byte buffer; library_write is a loop over
 * library_append.
 */
#include "tools/assets/library_writer.h"

#include <limits>
#include <stdexcept>

#include "image/library.h"

void library_append(std::vector<std::uint8_t>& library, const std::string& name,
                    std::span<const std::uint8_t> data) {
  // Both checks come before the first insert, so a rejected member leaves the library unchanged. A
  // zero inside the name would end it early for a reader.
  if (name.empty() || name.size() > static_cast<std::size_t>(kLibraryNameMax) ||
      name.find('\0') != std::string::npos) {
    throw std::invalid_argument("library member name must be 1 to 255 bytes without a zero: " +
                                name);
  }
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("library member too large for its 32-bit size: " + name);
  }
  const auto size = static_cast<std::uint32_t>(data.size());
  library.insert(library.end(), name.begin(), name.end());
  library.push_back(0);
  // Lowest byte first: a size of 300 is stored as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) {
    library.push_back(static_cast<std::uint8_t>(size >> shift));
  }
  library.insert(library.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> library_write(std::span<const LibraryMember> members) {
  std::vector<std::uint8_t> library;
  for (const LibraryMember& member : members) library_append(library, member.name, member.data);
  return library;
}
