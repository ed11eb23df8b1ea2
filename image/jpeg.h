// JPEG pictures through libjpeg: decodes baseline and progressive JPEG files into packed samples
// (red, green, blue for a colour picture, one byte for a greyscale one) and encodes packed RGB.
// The decoders never write past the destination they are given: rows that do not fit are dropped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "core/fatal.h"
#include "core/types.h"
#include "image/library.h"

// libjpeg's warnings (a picture cut off, data it could not make sense of) are printed by its
// standard error manager to the error stream as it meets them; they fail nothing. The error that
// stops libjpeg is not printed: its words come back in the Failure, line end added, for the error
// stream. After a decoding error the Failure is marked usable: what was decoded before it stays.

// Decodes the JPEG at the stream's position into `packed`, rows of width x components bytes one
// after the other, at the library's default output settings. Fails with libjpeg's words after a
// decoding error. The stream stays open.
Failure jpeg_read_stream(std::FILE* stream, std::span<std::uint8_t> packed);

// Opens the file and decodes it with jpeg_read_stream. A file that cannot be opened fails with
// "can't open NAME" on the error stream, and what it is when it is no regular file.
Failure jpeg_read_file(const char* file_name, std::span<std::uint8_t> packed);

// Encodes width x height packed RGB pixels (at least width x height x 3 bytes) at quality 0 to
// 100, baseline, with all tables. Fails with "can't open NAME" or "can't write NAME" on the error
// stream when the file cannot be created or written, with libjpeg's words after an encoding
// error, and with a text after the engine's banner for a size the source does not hold or libjpeg
// cannot encode (nothing is then written).
Failure jpeg_write_file(const char* file_name, int quality, std::span<const std::uint8_t> rgb,
                        int width, int height);

// The same encoding into memory: `bytes` becomes what jpeg_write_file would write (empty after a
// failure).
Failure jpeg_write_memory(int quality, std::span<const std::uint8_t> rgb, int width, int height,
                          std::vector<std::uint8_t>& bytes);

// library_find, then decodes the member into picture.size() pixels in the JPEG's row order; the
// fourth byte of each pixel is left as it was. Rows past the destination are dropped; pixels the
// picture does not reach get black. Fails as library_find, with a text after the engine's banner
// for a picture that is not a three-component colour JPEG (no pixel is then written), and as
// jpeg_read_stream after a decoding error (the pixels decoded before it stay: the picture can be
// used).
Failure library_read_jpeg(DataLibrary& library, const char* name, PictureBuffer picture);
