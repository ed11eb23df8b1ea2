// Little-endian fields of files and memory blocks: every reader and writer of the engine and its
// tools takes 16- and 32-bit values apart and puts them together here, whatever the host's order.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

// The value stored at p, p + 1 (and p + 2, p + 3), lowest byte first. The caller has checked that
// the bytes are there.
constexpr std::uint16_t bytes_read_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t bytes_read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// An IEEE single stored as its 32-bit pattern.
constexpr float bytes_read_float(const std::uint8_t* p) {
  return std::bit_cast<float>(bytes_read_u32(p));
}

// Stores value at p lowest byte first.
constexpr void bytes_write_u16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void bytes_write_u32(std::uint8_t* p, std::uint32_t value) {
  bytes_write_u16(p, static_cast<std::uint16_t>(value));
  bytes_write_u16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

// Appends value to out, lowest byte first.
inline void bytes_append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void bytes_append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  bytes_append_u16(out, static_cast<std::uint16_t>(value));
  bytes_append_u16(out, static_cast<std::uint16_t>(value >> 16));
}
