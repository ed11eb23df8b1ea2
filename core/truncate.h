// Float to integer: every conversion of the engine truncates toward zero, and goes through here,
// so that no caller meets the undefined conversion of a value the integer cannot hold.
#pragma once

#include <cstdint>
#include <limits>

inline constexpr float kInt32Limit = 2147483648.0f;  // 2^31, exact in a float

// trunc(value) into out when it fits an int32; false, out untouched, for not-a-number, an
// infinity or a value at or beyond 2^31 or below -2^31.
constexpr bool truncate_checked(float value, std::int32_t& out) {
  if (!(value >= -kInt32Limit && value < kInt32Limit)) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

// trunc(value) for any float: out-of-range values stop at the nearest limit and NaN gives 0, so
// a wild vertex or a division by a near-zero width never reaches an undefined conversion.
constexpr std::int32_t truncate_to_int32(float value) {
  if (value >= kInt32Limit) return std::numeric_limits<std::int32_t>::max();
  if (value > -kInt32Limit) return static_cast<std::int32_t>(value);
  return value < 0.0f ? std::numeric_limits<std::int32_t>::min() : 0;
}
