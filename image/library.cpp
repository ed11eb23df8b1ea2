#include "image/library.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/bytes.h"
#include "core/fatal.h"
#include "core/input_file.h"

namespace {

Failure library_cannot_open(const DataLibrary& library, int error_number) {
  return failure_explained(
      failure_line(FailureRoute::kOutput, "CANNOT open library : " + library.file_name + "\n"),
      FailureFile::kReason, library.file_name.c_str(), error_number);
}

Failure library_missing(const char* name) {
  return failure_line(FailureRoute::kOutput,
                      "oh no!\nno member named \"" + std::string(name) + "\" in the library\n");
}

// The size field: unsigned 32-bit little-endian. False when the file ends inside it.
bool read_size(std::FILE* stream, std::uint32_t& size) {
  std::array<std::uint8_t, 4> bytes{};
  if (std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return false;
  size = bytes_read_u32(bytes.data());
  return true;
}

}  // namespace

Failure library_open(DataLibrary& library, const char* file_name) {
  library.file_name = file_name;
  return library_reopen(library);
}

Failure library_reopen(DataLibrary& library) {
  library.stream.reset();
  library.stream.reset(input_file_open(library.file_name.c_str()));
  if (!library.stream) return library_cannot_open(library, errno);
  return {};
}

void library_close(DataLibrary& library) { library.stream.reset(); }

Failure library_find(DataLibrary& library, const char* name) {
  if (Failure failure = library_reopen(library)) return failure;
  std::FILE* stream = library.stream.get();
  // The index is 8 bits wide on purpose: a name longer than the field wraps around inside the
  // buffer instead of running past it, and can then match nothing sensible.
  std::array<char, kLibraryNameMax + 1> entry{};
  // The walk stops at the size the file had when it was opened, whatever the stream reports: an
  // entry takes at least five bytes, so no file makes it go on without end.
  struct stat info {};
  const std::uint64_t file_size =
      fstat(fileno(stream), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  std::uint64_t offset = 0;  // of the next entry
  for (;;) {
    if (offset >= file_size) return library_missing(name);
    std::uint8_t index = 0;
    for (;;) {
      const int byte = std::fgetc(stream);
      if (byte == EOF) return library_missing(name);
      entry[index++] = static_cast<char>(byte);
      ++offset;
      if (byte == 0) break;
    }
    if (!read_size(stream, library.member_size)) return library_missing(name);
    if (std::strcmp(entry.data(), name) == 0) return {};
    offset += 4 + static_cast<std::uint64_t>(library.member_size);
    // Skip the data unread; a seek past the end shows up as the end of file at the next name.
    if (std::fseek(stream, static_cast<long>(library.member_size), SEEK_CUR) != 0) {
      return library_missing(name);
    }
  }
}
