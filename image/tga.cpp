#include "image/tga.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "core/bytes.h"
#include "core/fatal.h"
#include "core/input_file.h"

namespace {

constexpr std::uint8_t kTypeColourMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kColourMapEntryBits = 24;
// Bottom-left origin: the first stored row is the bottom one, which is how the rows are written.
constexpr std::uint8_t kDescriptorBottomLeft = 0x00;
constexpr int kPaletteBytes = 3 * kTgaPaletteEntries;
// Names taken in a row before a screenshot gives up: far more than a folder of them ever holds.
constexpr int kScreenshotTriesMax = 100'000;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void build_header(TgaImage& image) {
  std::uint8_t* h = image.header.data();
  const bool mapped = image.bits_per_pixel == 8;
  image.header.fill(0);
  h[1] = mapped ? 1 : 0;
  h[2] = mapped ? kTypeColourMapped : kTypeTrueColour;
  bytes_write_u16(h + 5, mapped ? kTgaPaletteEntries : 0);
  h[7] = mapped ? kColourMapEntryBits : 0;
  bytes_write_u16(h + 12, image.width);
  bytes_write_u16(h + 14, image.height);
  h[16] = image.bits_per_pixel;
  h[17] = kDescriptorBottomLeft;
}

bool write_body(std::FILE* file, const TgaImage& image) {
  const std::size_t width = static_cast<std::size_t>(image.width);
  if (image.bits_per_pixel == 8) {
    std::uint8_t map[kPaletteBytes];
    for (int i = 0; i < kTgaPaletteEntries; ++i) {
      map[3 * i] = static_cast<std::uint8_t>(image.palette[3 * i + 2] << 2);
      map[3 * i + 1] = static_cast<std::uint8_t>(image.palette[3 * i + 1] << 2);
      map[3 * i + 2] = static_cast<std::uint8_t>(image.palette[3 * i] << 2);
    }
    const std::size_t pixels = width * static_cast<std::size_t>(image.height);
    return std::fwrite(map, 1, sizeof map, file) == sizeof map &&
           std::fwrite(image.index.data(), 1, pixels, file) == pixels;
  }
  std::vector<std::uint8_t> row(width * 3);
  for (std::int32_t y = image.height - 1; y >= 0; --y) {
    const std::size_t at = static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      row[3 * x] = image.blue[at + x];
      row[3 * x + 1] = image.green[at + x];
      row[3 * x + 2] = image.red[at + x];
    }
    if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
  }
  return true;
}

bool planes_hold(const TgaImage& image) {
  if (image.width < 0 || image.height < 0 || image.width > 0xFFFF || image.height > 0xFFFF)
    return false;
  const std::size_t pixels =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (image.bits_per_pixel == 8) return image.index.size() >= pixels;
  return image.red.size() >= pixels && image.green.size() >= pixels && image.blue.size() >= pixels;
}

// Bytes from the stream's position to its end, or -1.
long remaining_bytes(std::FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) return -1;
  return end - here;
}

enum class Created { kWritten, kNameTaken, kFailed };

// Empties a regular file of that name, or creates it, without ever waiting on what is there: a
// FIFO or a device would block the caller (the frame loop, for a screenshot) or swallow the
// picture, so anything but a regular file or a new name is refused. Null with `why` set when it
// cannot be written.
File create_regular(const char* file_name, std::string& why) {
  const int fd = open(file_name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  struct stat info {};
  if (fd < 0) {
    // A FIFO nobody reads refuses a non-blocking open (ENXIO); say what is there instead.
    const int error_number = errno;
    const char* kind = stat(file_name, &info) == 0 ? file_kind(info.st_mode) : nullptr;
    why = kind ? std::string(kind) + ", not a regular file" : std::strerror(error_number);
    return nullptr;
  }
  const char* kind = fstat(fd, &info) == 0 ? file_kind(info.st_mode) : "a file without a type";
  if (kind != nullptr || ftruncate(fd, 0) != 0) {
    why = kind ? std::string(kind) + ", not a regular file" : std::strerror(errno);
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  File file(fdopen(fd, "wb"));
  if (!file) {
    why = std::strerror(errno);
    close(fd);
  }
  return file;
}

// The writer's own lines, on standard output.
Failure tga_failure(const std::string& words) {
  return failure_line(FailureRoute::kOutput, "[Error]: " + words + "\n");
}

// Writes the picture; unless `replace`, only into a file that did not exist, so an existing name
// of any kind (a file, a folder, a link, a pipe) is left alone and reported taken. `failure` says
// why after kFailed.
Created tga_create(const char* file_name, TgaImage& image, bool replace, Failure& failure) {
  if (!planes_hold(image)) {
    failure = tga_failure("TGA picture " + std::string(file_name) + " has planes smaller than " +
                          std::to_string(image.width) + "x" + std::to_string(image.height) +
                          "; not written.");
    return Created::kFailed;
  }
  std::string why;
  File file = replace ? create_regular(file_name, why) : File(std::fopen(file_name, "wbx"));
  if (!file) {
    if (!replace && errno == EEXIST) return Created::kNameTaken;
    if (!replace) why = std::strerror(errno);
    failure = tga_failure("Unable to create TGA file " + std::string(file_name) + ": " + why + ".");
    return Created::kFailed;
  }
  build_header(image);
  const bool written =
      std::fwrite(image.header.data(), 1, kTgaHeaderBytes, file.get()) == kTgaHeaderBytes &&
      write_body(file.get(), image);
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    failure = tga_failure("Unable to write TGA file " + std::string(file_name) + ".");
    return Created::kFailed;
  }
  return Created::kWritten;
}

Failure truncated(const char* file_name) {
  return failure_line(FailureRoute::kError,
                      "Read error, " + std::string(file_name) + " file appears truncated.\n");
}

}  // namespace

Failure tga_write(const char* file_name, TgaImage& image) {
  Failure failure;
  tga_create(file_name, image, true, failure);
  return failure;
}

Failure tga_read(const char* file_name, TgaImage& image) {
  File file(input_file_open(file_name));
  if (!file) {
    const int error_number = errno;
    return failure_explained(tga_failure("Unable to open TGA file."), FailureFile::kKind,
                             file_name, error_number);
  }
  if (std::fread(image.header.data(), 1, kTgaHeaderBytes, file.get()) != kTgaHeaderBytes)
    return truncated(file_name);
  const std::uint8_t* h = image.header.data();
  image.width = h[12] + 256 * h[13];
  image.height = h[14] + 256 * h[15];
  image.bits_per_pixel = h[16];
  const std::size_t pixels =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const bool mapped = image.bits_per_pixel == 8;
  // Check the size against the file before allocating anything the header asks for.
  const long remaining = remaining_bytes(file.get());
  const std::size_t needed = mapped ? kPaletteBytes + pixels : 3 * pixels;
  if (remaining < 0 || static_cast<std::size_t>(remaining) < needed) return truncated(file_name);
  try {
    if (mapped) {
      image.index.assign(pixels, 0);
    } else {
      image.red.assign(pixels, 0);
      image.green.assign(pixels, 0);
      image.blue.assign(pixels, 0);
    }
  } catch (const std::bad_alloc&) {
    return tga_failure("Not enough memory.");
  }
  if (mapped) {
    std::uint8_t map[kPaletteBytes];
    if (std::fread(map, 1, sizeof map, file.get()) != sizeof map ||
        std::fread(image.index.data(), 1, pixels, file.get()) != pixels)
      return truncated(file_name);
    for (int i = 0; i < kTgaPaletteEntries; ++i) {
      image.palette[3 * i] = map[3 * i + 2] >> 2;
      image.palette[3 * i + 1] = map[3 * i + 1] >> 2;
      image.palette[3 * i + 2] = map[3 * i] >> 2;
    }
    return {};
  }
  const std::size_t width = static_cast<std::size_t>(image.width);
  std::vector<std::uint8_t> row(width * 3);
  for (std::int32_t i = 0; i < image.height; ++i) {
    if (std::fread(row.data(), 1, row.size(), file.get()) != row.size())
      return truncated(file_name);
    const std::size_t at = static_cast<std::size_t>(image.height - 1 - i) * width;
    for (std::size_t x = 0; x < width; ++x) {
      image.blue[at + x] = row[3 * x];
      image.green[at + x] = row[3 * x + 1];
      image.red[at + x] = row[3 * x + 2];
    }
  }
  return {};
}

Failure save_screenshot(Screenshots& shots, const FrameBuffer& frame) {
  TgaImage& image = shots.image;
  image.width = kFrameWidth;
  image.height = kFrameHeight;
  image.bits_per_pixel = 24;
  if (image.red.empty()) {
    image.red.assign(kFramePixels, 0);
    image.green.assign(kFramePixels, 0);
    image.blue.assign(kFramePixels, 0);
  }
  for (int i = 0; i < kFramePixels; ++i) {
    image.red[i] = pixel_red(frame[i]);
    image.green[i] = pixel_green(frame[i]);
    image.blue[i] = pixel_blue(frame[i]);
  }
  // The numbers go on from the last one this run used, past every name already there: an
  // earlier run's screenshots are never replaced.
  for (int tries = 0; tries < kScreenshotTriesMax && shots.count < INT32_MAX; ++tries) {
    ++shots.count;
    char name[32];
    std::snprintf(name, sizeof name, "dezaza%d.tga", shots.count);
    const std::string path =
        shots.directory.empty() ? std::string(name) : shots.directory + "/" + name;
    Failure failure;
    switch (tga_create(path.c_str(), image, false, failure)) {
      case Created::kWritten: {
        std::error_code ignored;
        shots.written = std::filesystem::absolute(path, ignored).string();
        return {};
      }
      case Created::kNameTaken: continue;
      case Created::kFailed: return failure;
    }
  }
  return tga_failure("no free screenshot name up to dezaza" + std::to_string(shots.count) +
                     ".tga.");
}
