// Glowing blobs: the soft blob picture, blobs drawn additively into an 8-bit intensity plane, the
// plane echoed into its quadrants at half size and half strength, and laid over the frame as grey
// light. Every plane operation saturates at 255 and writes only inside its plane.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/types.h"

inline constexpr int kBlobSide = 256;
inline constexpr int kBlobPixels = kBlobSide * kBlobSide;

// The profile the blob picture is built with at start-up.
inline constexpr float kBlobProfileA = 70.0f;
inline constexpr float kBlobProfileB = 1000.0f;

// 256 x 256 intensities, row-major: the blob's shape, scaled to each blob's size when drawn.
using BlobPicture = std::span<std::uint8_t, kBlobPixels>;
using ConstBlobPicture = std::span<const std::uint8_t, kBlobPixels>;

// 640 x 400 intensities, one per frame pixel.
using IntensityPlane = std::span<std::uint8_t, kFramePixels>;
using ConstIntensityPlane = std::span<const std::uint8_t, kFramePixels>;

// The second plane glow_apply copies the swarm into, as the source of the echoes.
using GlowScratch = std::array<std::uint8_t, kFramePixels>;

// Entry of the unsmoothed blob picture at squared distance d2 from its centre: a bright core up to
// radius 19, a soft falloff to 7 at the rim and 0 outside the circle of radius 128.
std::uint8_t blob_profile(int d2, float a, float b);

// One in-place smoothing pass: entries 256 .. 65,279 become the mean of their four neighbours,
// each read after the pass has already passed over it when it lies before.
void blob_table_smooth(BlobPicture picture);

// The profile at every entry, then smoothed twice; the first and last rows keep their values.
void blob_table_build(BlobPicture picture, float a, float b);

// Adds the picture scaled to size x size, centred on (x, y), with 8.8 fixed-point stepping; the
// part outside the plane is left out with the texture coordinates of the whole blob.
void blob_draw(int x, int y, int size, ConstBlobPicture picture, IntensityPlane plane);

// The ways of drawing a blob, all giving the same plane bit for bit: one gathered byte at a time;
// on x86-64 processors with SSSE3, and in a WebAssembly build with its vector instructions, a few
// neighbouring columns shuffled out of one 16-byte window of the picture row at a time; with
// AVX-512 byte permutes, 64 columns of a row looked up at once in the 256 entries of its picture
// row.
enum class BlobPath { kPlain, kShuffle, kPermute };

// Whether this build and this processor have the path; kPlain is always there.
bool blob_path_available(BlobPath path);
// blob_draw along `path`; one that is not available falls back to kPlain.
void blob_draw_path(BlobPath path, int x, int y, int size, ConstBlobPicture picture,
                    IntensityPlane plane);

// Adds every second pixel of every second source row, halved, into the 320 x 200 quadrant of the
// destination whose corner is (column_offset, row_offset): 0 or 320, 0 or 200.
void quadrant_echo(int column_offset, int row_offset, ConstIntensityPlane source,
                   IntensityPlane destination);

// Two passes of echoes into the four quadrants, then the plane added to blue, green and red.
void glow_apply(IntensityPlane plane, GlowScratch& scratch, FrameBuffer& frame);

// glow_apply over a picture the frame has not been given yet: the frame becomes the picture
// with the light added, as if the picture had been copied into it first.
void glow_apply_over(IntensityPlane plane, GlowScratch& scratch,
                     std::span<const Pixel32, kFramePixels> picture, FrameBuffer& frame);

// The ways of laying the glow, all giving the same plane and frame bit for bit: plain loops, and
// on x86-64, 32 bytes of the plane at a time with AVX2, or 64 with AVX-512 byte permutes.
enum class GlowPath { kPlain, kAvx2, kAvx512 };

// Whether this build and this processor have the path; kPlain is always there.
bool glow_path_available(GlowPath path);
// glow_apply along `path`; one that is not available falls back to kPlain.
void glow_apply_path(GlowPath path, IntensityPlane plane, GlowScratch& scratch, FrameBuffer& frame);
