// The entries of a data library file, walked independently of the engine's lookup, so that tests
// can compare what the engine finds with what the file holds.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LibraryEntry {
  std::string name;
  std::vector<std::uint8_t> data;
};

// In stored order; a file cut inside an entry adds a test failure and ends the walk there.
inline std::vector<LibraryEntry> library_entries(const std::vector<std::uint8_t>& file) {
  std::vector<LibraryEntry> entries;
  std::size_t at = 0;
  while (at < file.size()) {
    LibraryEntry entry;
    while (at < file.size() && file[at] != 0) entry.name += static_cast<char>(file[at++]);
    if (at + 5 > file.size()) {
      ADD_FAILURE() << "library cut inside the entry of " << entry.name;
      break;
    }
    const std::size_t size = file[at + 1] | file[at + 2] << 8 | file[at + 3] << 16 |
                             static_cast<std::size_t>(file[at + 4]) << 24;
    at += 5;
    if (size > file.size() - at) {
      ADD_FAILURE() << "member " << entry.name << " runs past the end of the library";
      break;
    }
    entry.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    entries.push_back(std::move(entry));
  }
  return entries;
}
