// Float to integer conversions of the rasterizers: truncation toward zero, and 16.16 fixed point.
#pragma once

#include <cstdint>
#include <limits>

inline constexpr float kFixedOne = 65536.0f;  // 1.0 in 16.16

// trunc(value) for any float: out-of-range values stop at the nearest limit and NaN gives 0, so
// a wild vertex or a division by a near-zero width never reaches an undefined conversion.
constexpr std::int32_t truncate_to_int32(float value) {
  constexpr float kLimit = 2147483648.0f;  // 2^31, exact in a float
  if (value >= kLimit) return std::numeric_limits<std::int32_t>::max();
  if (value > -kLimit) return static_cast<std::int32_t>(value);
  return value < 0.0f ? std::numeric_limits<std::int32_t>::min() : 0;
}

// trunc(value x 65536). Accumulators are kept unsigned so that stepping past the 32-bit range
// wraps instead of overflowing; read back as int32 they are the usual signed 16.16 values.
constexpr std::uint32_t fixed_from_float(float value) {
  return static_cast<std::uint32_t>(truncate_to_int32(value * kFixedOne));
}
