// Little-endian fields against byte patterns written out by hand, so that a swapped byte or a sign
// extension shows whatever order the host keeps its words in.
#include "core/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(Bytes, ReadsLowestByteFirst) {
  const std::array<std::uint8_t, 4> b = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(bytes_read_u16(b.data()), 0x5678u);
  EXPECT_EQ(bytes_read_u32(b.data()), 0x12345678u);
  // High bits set: no sign extension from a byte or a 16-bit half.
  const std::array<std::uint8_t, 4> high = {0xFE, 0xFF, 0x80, 0xF0};
  EXPECT_EQ(bytes_read_u16(high.data()), 0xFFFEu);
  EXPECT_EQ(bytes_read_u32(high.data()), 0xF080FFFEu);
  // 1.0f is 0x3F800000; -2.5f is 0xC0200000.
  const std::array<std::uint8_t, 8> floats = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0};
  EXPECT_EQ(bytes_read_float(floats.data()), 1.0f);
  EXPECT_EQ(bytes_read_float(floats.data() + 4), -2.5f);
}

// Stored in place and appended, the same bytes, and nothing beyond the field touched.
TEST(Bytes, WritesLowestByteFirst) {
  std::array<std::uint8_t, 7> b{};
  b.fill(0xAA);
  bytes_write_u16(b.data(), 0xBEEF);
  bytes_write_u32(b.data() + 2, 0x80C0FFEEu);
  EXPECT_EQ(b, (std::array<std::uint8_t, 7>{0xEF, 0xBE, 0xEE, 0xFF, 0xC0, 0x80, 0xAA}));

  std::vector<std::uint8_t> out = {0x01};
  bytes_append_u16(out, 0xBEEF);
  bytes_append_u32(out, 0x80C0FFEEu);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x01, 0xEF, 0xBE, 0xEE, 0xFF, 0xC0, 0x80}));
}

}  // namespace
