#include "image/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "core/fatal.h"
#include "core/input_file.h"

// libjpeg reports errors by calling its error-exit entry, which must not return. Ours keeps the
// library's words and jumps back to the call that set the jump buffer; nothing here throws, and
// the functions that call setjmp keep no objects with destructors, so the jump skips no C++
// clean-up. They answer with a JpegStatus; the Failure with the words is made by their callers,
// once libjpeg's frames are gone.

namespace {

struct JpegErrorJump {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char words[JMSG_LENGTH_MAX];  // why libjpeg stopped, as its standard manager would print it
};

[[noreturn]] void jpeg_error_jump(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->words);
  std::longjmp(error->jump, 1);
}

// Bounds on what a damaged or hostile file can make the decoder do. The pictures of the run are
// 640 x 400; a progressive one of that size needs about 1.5 MB of coefficients and has about ten
// scans.
constexpr long kDecoderMemoryMax = 256L << 20;
constexpr int kDecoderScansMax = 500;

void jpeg_limit_scans(j_common_ptr cinfo) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > kDecoderScansMax) {
    auto* error = reinterpret_cast<JpegErrorJump*>(cinfo->err);
    std::snprintf(error->words, sizeof error->words, "JPEG picture with more than %d scans refused",
                  kDecoderScansMax);
    std::longjmp(error->jump, 1);
  }
}

enum class JpegStatus { kDone, kFailed, kWrongComponents };

// What libjpeg's words become: a line on the error stream, as its standard manager prints them.
Failure jpeg_failure(const JpegErrorJump& error) {
  return failure_line(FailureRoute::kError, std::string(error.words) + "\n");
}

// "can't open NAME" and the like, on the error stream.
Failure jpeg_file_failure(const char* what, const char* file_name) {
  return failure_line(FailureRoute::kError, what + std::string(file_name) + "\n");
}

// After a decoding error the rows decoded before it stay, and the picture can be used.
Failure jpeg_decoding_failure(const JpegErrorJump& error) {
  Failure failure = jpeg_failure(error);
  failure.usable = true;
  return failure;
}

// Decodes into `packed` until it is full or the picture ends. With `components` above 0, a picture
// of another component count is refused before a row is decoded.
JpegStatus jpeg_decode(std::FILE* stream, std::span<std::uint8_t> packed, int components,
                       int& found_components, JpegErrorJump& error) {
  jpeg_decompress_struct cinfo{};
  jpeg_progress_mgr progress{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_error_jump;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return JpegStatus::kFailed;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kDecoderMemoryMax;
  progress.progress_monitor = jpeg_limit_scans;
  cinfo.progress = &progress;
  jpeg_stdio_src(&cinfo, stream);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  found_components = cinfo.output_components;
  if (components > 0 && cinfo.output_components != components) {
    jpeg_destroy_decompress(&cinfo);
    return JpegStatus::kWrongComponents;
  }

  const std::size_t row_bytes =
      static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(cinfo.output_components);
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(row_bytes), 1);
  std::size_t written = 0;
  while (cinfo.output_scanline < cinfo.output_height && written < packed.size()) {
    jpeg_read_scanlines(&cinfo, row, 1);
    const std::size_t n = std::min(row_bytes, packed.size() - written);
    std::memcpy(packed.data() + written, row[0], n);
    written += n;
  }
  // Once the destination is full the rest of the picture is not decoded at all.
  if (cinfo.output_scanline == cinfo.output_height) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return JpegStatus::kDone;
}

// The encoder's output gathered in a vector that the caller owns, so that an encoding error leaves
// nothing behind to free (libjpeg's own memory destination may have moved its buffer by then).
struct VectorDestination {
  jpeg_destination_mgr manager;  // first: libjpeg hands back a pointer to it
  std::vector<std::uint8_t>* bytes;
};

constexpr std::size_t kDestinationStep = 64 * 1024;

// Grows the vector to `size` bytes and hands libjpeg the part past `used`; a failed allocation
// becomes libjpeg's own out-of-memory error (no exception may cross its frames).
void destination_grow(j_compress_ptr cinfo, std::size_t used, std::size_t size) {
  auto* destination = reinterpret_cast<VectorDestination*>(cinfo->dest);
  bool grown = true;
  try {
    destination->bytes->resize(size);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  destination->manager.next_output_byte = destination->bytes->data() + used;
  destination->manager.free_in_buffer = size - used;
}

void destination_init(j_compress_ptr cinfo) { destination_grow(cinfo, 0, kDestinationStep); }

// Called with the whole vector full.
boolean destination_empty(j_compress_ptr cinfo) {
  const std::size_t used = reinterpret_cast<VectorDestination*>(cinfo->dest)->bytes->size();
  destination_grow(cinfo, used, used * 2);
  return TRUE;
}

void destination_term(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<VectorDestination*>(cinfo->dest);
  destination->bytes->resize(destination->bytes->size() - destination->manager.free_in_buffer);
}

// The encoder's settings, shared by the file and the memory destination.
void jpeg_compress_rgb(jpeg_compress_struct& cinfo, int quality, const std::uint8_t* rgb,
                       int width, int height) {
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, but it only reads input rows.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * row_bytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
}

// Width and height must be 1 to libjpeg's limit and the source must hold them: a caller's fault,
// reported before libjpeg is involved.
Failure jpeg_check_source(std::span<const std::uint8_t> rgb, int width, int height) {
  if (width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return failure_text("cannot encode a " + std::to_string(width) + " x " +
                        std::to_string(height) + " JPEG from " + std::to_string(rgb.size()) +
                        " bytes of RGB\n");
  }
  return {};
}

// Encodes into the file, or into `bytes` when there is no file: kFailed after an error of
// libjpeg's, with its words in `error`.
JpegStatus jpeg_encode(std::FILE* file, std::vector<std::uint8_t>* bytes, int quality,
                       std::span<const std::uint8_t> rgb, int width, int height,
                       JpegErrorJump& error) {
  jpeg_compress_struct cinfo{};
  VectorDestination destination{};
  destination.bytes = bytes;
  destination.manager.init_destination = destination_init;
  destination.manager.empty_output_buffer = destination_empty;
  destination.manager.term_destination = destination_term;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_error_jump;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    return JpegStatus::kFailed;
  }
  jpeg_create_compress(&cinfo);
  if (file) {
    jpeg_stdio_dest(&cinfo, file);
  } else {
    cinfo.dest = &destination.manager;
  }
  jpeg_compress_rgb(cinfo, quality, rgb.data(), width, height);
  jpeg_destroy_compress(&cinfo);
  return JpegStatus::kDone;
}

}  // namespace

Failure jpeg_read_stream(std::FILE* stream, std::span<std::uint8_t> packed) {
  JpegErrorJump error{};
  int components = 0;
  if (jpeg_decode(stream, packed, 0, components, error) == JpegStatus::kFailed) {
    return jpeg_decoding_failure(error);
  }
  return {};
}

Failure jpeg_read_file(const char* file_name, std::span<std::uint8_t> packed) {
  std::FILE* file = input_file_open(file_name);
  if (!file) {
    const int error_number = errno;
    return failure_explained(jpeg_file_failure("can't open ", file_name), FailureFile::kKind,
                             file_name, error_number);
  }
  Failure failure = jpeg_read_stream(file, packed);
  std::fclose(file);
  return failure;
}

Failure jpeg_write_file(const char* file_name, int quality, std::span<const std::uint8_t> rgb,
                        int width, int height) {
  if (Failure failure = jpeg_check_source(rgb, width, height)) return failure;
  std::FILE* file = std::fopen(file_name, "wb");
  if (!file) return jpeg_file_failure("can't open ", file_name);
  JpegErrorJump error{};
  const JpegStatus status = jpeg_encode(file, nullptr, quality, rgb, width, height, error);
  const bool closed = std::fclose(file) == 0;
  if (status == JpegStatus::kFailed) return jpeg_failure(error);
  if (!closed) return jpeg_file_failure("can't write ", file_name);
  return {};
}

Failure jpeg_write_memory(int quality, std::span<const std::uint8_t> rgb, int width, int height,
                          std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (Failure failure = jpeg_check_source(rgb, width, height)) return failure;
  JpegErrorJump error{};
  if (jpeg_encode(nullptr, &bytes, quality, rgb, width, height, error) == JpegStatus::kFailed) {
    bytes.clear();
    return jpeg_failure(error);
  }
  return {};
}

Failure library_read_jpeg(DataLibrary& library, const char* name, PictureBuffer picture) {
  if (Failure failure = library_find(library, name)) return failure;
  constexpr int kComponents = 3;
  std::vector<std::uint8_t> packed(picture.size() * kComponents, 0);
  int components = 0;
  JpegErrorJump error{};
  const JpegStatus status =
      jpeg_decode(library.stream.get(), packed, kComponents, components, error);
  if (status == JpegStatus::kWrongComponents) {
    return failure_text("JPEG picture \"" + std::string(name) + "\" has " +
                        std::to_string(components) +
                        " colour components; only three (red, green, blue) are read.\n");
  }
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const std::uint8_t* rgb = packed.data() + i * kComponents;
    picture[i] = (picture[i] & 0xFF000000u) | pixel_rgb(rgb[0], rgb[1], rgb[2]);
  }
  if (status == JpegStatus::kFailed) return jpeg_decoding_failure(error);
  return {};
}
