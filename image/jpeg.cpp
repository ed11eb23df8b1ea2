#include "image/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "core/fatal.h"
#include "core/input_file.h"

// libjpeg reports errors by calling its error-exit entry, which must not return. Ours prints the
// library's message and jumps back to the call that set the jump buffer; nothing here throws, and
// the functions that call setjmp keep no objects with destructors, so the jump skips no C++ clean-up.
// Failures are turned into C++ exits (program_exit, fatal_error_text) only after libjpeg's frames
// are gone.

namespace {

struct JpegErrorJump {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
};

void jpeg_error_jump(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1);
}

// Bounds on what a damaged or hostile file can make the decoder do. The pictures of the run are
// 640 x 400; a progressive one of that size needs about 1.5 MB of coefficients and has about ten
// scans.
constexpr long kDecoderMemoryMax = 256L << 20;
constexpr int kDecoderScansMax = 500;

void jpeg_limit_scans(j_common_ptr cinfo) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > kDecoderScansMax) {
    std::fprintf(stderr, "JPEG picture with more than %d scans refused\n", kDecoderScansMax);
    std::longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1);
  }
}

enum class JpegStatus { kDecoded, kFailed, kWrongComponents };

// Decodes into `packed` until it is full or the picture ends. With `components` above 0, a picture
// of another component count is refused before a row is decoded.
JpegStatus jpeg_decode(std::FILE* stream, std::span<std::uint8_t> packed, int components,
                       int& found_components) {
  jpeg_decompress_struct cinfo{};
  JpegErrorJump error{};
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
  return JpegStatus::kDecoded;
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
void jpeg_check_source(std::span<const std::uint8_t> rgb, int width, int height) {
  if (width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
      rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    const std::string message = "cannot encode a " + std::to_string(width) + " x " +
                                std::to_string(height) + " JPEG from " +
                                std::to_string(rgb.size()) + " bytes of RGB\n";
    fatal_error_text(message.c_str());
  }
}

}  // namespace

int jpeg_read_stream(std::FILE* stream, std::span<std::uint8_t> packed) {
  int components = 0;
  return jpeg_decode(stream, packed, 0, components) == JpegStatus::kDecoded ? 1 : 0;
}

int jpeg_read_file(const char* file_name, std::span<std::uint8_t> packed) {
  std::FILE* file = input_file_open(file_name);
  if (!file) {
    std::fprintf(stderr, "can't open %s\n", file_name);
    input_file_explain_kind(file_name);
    return 0;
  }
  const int result = jpeg_read_stream(file, packed);
  std::fclose(file);
  return result;
}

void jpeg_write_file(const char* file_name, int quality, std::span<const std::uint8_t> rgb,
                     int width, int height) {
  jpeg_check_source(rgb, width, height);
  jpeg_compress_struct cinfo{};
  JpegErrorJump error{};
  std::FILE* volatile file = nullptr;  // set after setjmp and read after a jump back
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_error_jump;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&cinfo);
    if (file) std::fclose(file);
    program_exit(1);
  }
  jpeg_create_compress(&cinfo);
  file = std::fopen(file_name, "wb");
  if (!file) {
    jpeg_destroy_compress(&cinfo);
    std::fprintf(stderr, "can't open %s\n", file_name);
    program_exit(1);
  }
  jpeg_stdio_dest(&cinfo, file);
  jpeg_compress_rgb(cinfo, quality, rgb.data(), width, height);
  jpeg_destroy_compress(&cinfo);
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "can't write %s\n", file_name);
    program_exit(1);
  }
}

std::vector<std::uint8_t> jpeg_write_memory(int quality, std::span<const std::uint8_t> rgb,
                                            int width, int height) {
  jpeg_check_source(rgb, width, height);
  jpeg_compress_struct cinfo{};
  JpegErrorJump error{};
  unsigned char* buffer = nullptr;  // malloc'ed by libjpeg's memory destination
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_error_jump;
  if (setjmp(error.jump)) {
    // The destination may have moved its buffer without telling `buffer` yet, so it cannot be
    // freed safely here; the program is about to end anyway.
    jpeg_destroy_compress(&cinfo);
    program_exit(1);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  jpeg_compress_rgb(cinfo, quality, rgb.data(), width, height);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

void library_read_jpeg(DataLibrary& library, const char* name, PictureBuffer picture) {
  exit_on_failure(library_find(library, name));
  constexpr int kComponents = 3;
  std::vector<std::uint8_t> packed(picture.size() * kComponents, 0);
  int components = 0;
  if (jpeg_decode(library.stream.get(), packed, kComponents, components) ==
      JpegStatus::kWrongComponents) {
    const std::string message = "JPEG picture \"" + std::string(name) + "\" has " +
                                std::to_string(components) +
                                " colour components; only three (red, green, blue) are read.\n";
    fatal_error_text(message.c_str());
  }
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const std::uint8_t* rgb = packed.data() + i * kComponents;
    picture[i] = (picture[i] & 0xFF000000u) | pixel_rgb(rgb[0], rgb[1], rgb[2]);
  }
}
