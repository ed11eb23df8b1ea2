// JPEG pictures through libjpeg: decodes baseline and progressive JPEG files into packed samples
// (red, green, blue for a colour picture, one byte for a greyscale one) and encodes packed RGB.
// The decoders never write past the destination they are given: rows that do not fit are dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "core/types.h"
#include "image/library.h"

// Decodes the JPEG at the stream's position into `packed`, rows of width x components bytes one
// after the other, at the library's default output settings. Returns 1 when decoded, 0 after a
// decoding error (libjpeg has then printed its message to the error stream; what was decoded
// before the error stays in `packed`). The stream stays open.
int jpeg_read_stream(std::FILE* stream, std::span<std::uint8_t> packed);

// Opens the file and decodes it with jpeg_read_stream; prints "can't open NAME" to the error
// stream and returns 0 when it cannot be opened.
int jpeg_read_file(const char* file_name, std::span<std::uint8_t> packed);

// Encodes width x height packed RGB pixels (at least width x height x 3 bytes) at quality 0 to
// 100, baseline, with all tables. Returns only when the file is written: a file that cannot be
// created prints "can't open NAME" to the error stream and ends the program with status 1, as does
// an encoding error after libjpeg's message.
void jpeg_write_file(const char* file_name, int quality, std::span<const std::uint8_t> rgb,
                     int width, int height);

// The same encoding into memory: the bytes jpeg_write_file would write.
std::vector<std::uint8_t> jpeg_write_memory(int quality, std::span<const std::uint8_t> rgb,
                                            int width, int height);

// library_find, then decodes the member into picture.size() pixels in the JPEG's row order; the
// fourth byte of each pixel is left as it was. Rows past the destination are dropped; pixels the
// picture does not reach get black. A decoding error is not reported (the pixels decoded before it
// stay); a picture that is not a three-component colour JPEG ends the program through
// fatal_error_text.
void library_read_jpeg(DataLibrary& library, const char* name, PictureBuffer picture);
