// The data library: one file of named members (name, zero byte, 32-bit little-endian size, data)
// concatenated without a header, a count or padding. Accepts any file; a lookup stops at its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/fatal.h"

struct LibraryStreamClose {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using LibraryStream = std::unique_ptr<std::FILE, LibraryStreamClose>;

// Created by its user, filled by library_open. The stream stays open until the record goes away.
struct DataLibrary {
  LibraryStream stream;       // binary reading; after library_find, at the member's first byte
  std::string file_name;      // reopened by this name before every lookup
  std::uint32_t member_size = 0;  // size field of the entry read last: the member found
};

// Longest member name: the name field holds at most this many bytes before its zero.
inline constexpr int kLibraryNameMax = 255;

// Opens the file for binary reading. When it cannot be opened the stream is null and the failure
// is "CANNOT open library : NAME" on standard output, the file explained after it.
Failure library_open(DataLibrary& library, const char* file_name);

// Closes the stream and opens the file again by its stored name, so reading starts at offset 0.
// Fails like library_open.
Failure library_reopen(DataLibrary& library);

void library_close(DataLibrary& library);

// Positions the stream at the data of the first member named exactly `name` (case matters) and
// stores its size in member_size. A member that is not there fails with "oh no!" and the missing
// name on the next line, on standard output; the stream then stands anywhere.
Failure library_find(DataLibrary& library, const char* name);
