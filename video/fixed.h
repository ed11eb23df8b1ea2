// 16.16 fixed point of the rasterizers, from floats truncated toward zero.
#pragma once

#include <cstdint>

#include "core/truncate.h"

inline constexpr float kFixedOne = 65536.0f;  // 1.0 in 16.16

// trunc(value x 65536). Accumulators are kept unsigned so that stepping past the 32-bit range
// wraps instead of overflowing; read back as int32 they are the usual signed 16.16 values.
constexpr std::uint32_t fixed_from_float(float value) {
  return static_cast<std::uint32_t>(truncate_to_int32(value * kFixedOne));
}
