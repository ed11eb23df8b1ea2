// Glowing blobs: blob picture, blob drawing, quadrant echoes and the glow over the frame.
#include "driver/blobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "driver/compose.h"
#include "core/vector_clones.h"

namespace {

constexpr int kBlobRadius = 128;
constexpr float kProfileScale = 1.0f / 16384.0f;  // squared distance to s: 1 at radius 128
constexpr float kProfileMaxS = 0.9f;              // the rim beyond radius ~121 stays flat
constexpr float kCoreS = 0.02f;                   // inside it (radius below 19) the core is lit
constexpr int kCoreBoost = 32;
constexpr int kProfileFloor = 4;  // the rim's 7 is 32 x 0.1 over this floor
constexpr int kSmoothPasses = 2;

constexpr int kFixedOne = 65536;  // blob coordinates step in 8.8 over 256 entries
constexpr int kQuadrantWidth = kFrameWidth / 2;
constexpr int kQuadrantHeight = kFrameHeight / 2;

std::uint8_t add_byte(std::uint8_t a, std::uint8_t b) {
  const int sum = a + b;
  return static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
}

}  // namespace

std::uint8_t blob_profile(int d2, float a, float b) {
  if (d2 > kBlobRadius * kBlobRadius) return 0;
  float s = static_cast<float>(d2) * kProfileScale;
  if (s > kProfileMaxS) s = kProfileMaxS;
  const int k = s < kCoreS ? kCoreBoost : 0;
  const float base = 1.0f - s / a;
  const double p = std::exp2(static_cast<double>(b) * std::log2(static_cast<double>(base)));
  const double value = 128.0 * p + k + 32.0 * (1.0 - static_cast<double>(s)) + kProfileFloor;
  return static_cast<std::uint8_t>(static_cast<int>(value) & 255);
}

void blob_table_smooth(BlobPicture picture) {
  for (int n = kBlobSide; n < kBlobPixels - kBlobSide; ++n) {
    const int sum =
        picture[n - kBlobSide] + picture[n - 1] + picture[n + 1] + picture[n + kBlobSide];
    picture[n] = static_cast<std::uint8_t>(sum >> 2);
  }
}

void blob_table_build(BlobPicture picture, float a, float b) {
  for (int i = 0; i < kBlobSide; ++i) {
    for (int j = 0; j < kBlobSide; ++j) {
      const int d2 = (j - kBlobRadius) * (j - kBlobRadius) + (i - kBlobRadius) * (i - kBlobRadius);
      picture[i * kBlobSide + j] = blob_profile(d2, a, b);
    }
  }
  for (int pass = 0; pass < kSmoothPasses; ++pass) blob_table_smooth(picture);
}

DIMSK_VECTOR_CLONES void blob_draw(int x, int y, int size, ConstBlobPicture picture, IntensityPlane plane) {
  if (size <= 0) return;
  const int half = size / 2;
  const int step = kFixedOne / size;
  // Rows and columns of the blob that fall inside the plane; the rest are stepped over.
  const std::int64_t top = static_cast<std::int64_t>(y) - half;
  const std::int64_t left = static_cast<std::int64_t>(x) - half;
  const int i_begin = static_cast<int>(std::clamp<std::int64_t>(-top, 0, size));
  const int i_end = static_cast<int>(std::clamp<std::int64_t>(kFrameHeight - top, 0, size));
  const int j_begin = static_cast<int>(std::clamp<std::int64_t>(-left, 0, size));
  const int j_end = static_cast<int>(std::clamp<std::int64_t>(kFrameWidth - left, 0, size));
  if (i_begin >= i_end || j_begin >= j_end) return;

  // i x step and j x step stay below 65,536, so every coordinate is an entry of the picture. The
  // picture column of each plane column is the same on every row, so it is worked out once; each
  // row then gathers its entries and adds them in a second, straight loop that vectorises.
  const int columns = j_end - j_begin;
  std::array<std::uint8_t, kFrameWidth> column_of;
  for (int k = 0; k < columns; ++k)
    column_of[k] = static_cast<std::uint8_t>(((j_begin + k) * step) >> 8);
  std::array<std::uint8_t, kFrameWidth> row;
  for (int i = i_begin; i < i_end; ++i) {
    const std::uint8_t* source = picture.data() + (((i * step) >> 8) & 255) * kBlobSide;
    std::uint8_t* target = plane.data() + (top + i) * kFrameWidth + (left + j_begin);
    for (int k = 0; k < columns; ++k) row[k] = source[column_of[k]];
    for (int k = 0; k < columns; ++k) target[k] = add_byte(target[k], row[k]);
  }
}

DIMSK_VECTOR_CLONES void quadrant_echo(int column_offset, int row_offset, ConstIntensityPlane source,
                   IntensityPlane destination) {
  // Only the four quadrants are echo targets; any other corner would leave the plane.
  if (column_offset < 0 || column_offset > kFrameWidth - kQuadrantWidth || row_offset < 0 ||
      row_offset > kFrameHeight - kQuadrantHeight) {
    return;
  }
  for (int i = 0; i < kQuadrantHeight; ++i) {
    const std::uint8_t* from = source.data() + 2 * i * kFrameWidth;
    std::uint8_t* to = destination.data() + (row_offset + i) * kFrameWidth + column_offset;
    for (int j = 0; j < kQuadrantWidth; ++j) {
      to[j] = add_byte(to[j], static_cast<std::uint8_t>(from[2 * j] >> 1));
    }
  }
}

DIMSK_VECTOR_CLONES void glow_apply(IntensityPlane plane, GlowScratch& scratch, FrameBuffer& frame) {
  constexpr int kEchoPasses = 2;
  constexpr std::array<std::array<int, 2>, 4> kQuadrants{
      {{0, 0}, {kQuadrantWidth, 0}, {0, kQuadrantHeight}, {kQuadrantWidth, kQuadrantHeight}}};
  for (int pass = 0; pass < kEchoPasses; ++pass) {
    std::copy(plane.begin(), plane.end(), scratch.begin());
    for (const auto& [column, row] : kQuadrants) quadrant_echo(column, row, scratch, plane);
  }
  for (int i = 0; i < kFramePixels; ++i) frame[i] = add_saturate(frame[i], plane[i]);
}
