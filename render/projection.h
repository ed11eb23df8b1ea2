// The perspective projection: where a camera-space point lands in the 640 x 400 frame for the
// projection scale P (pixels per unit of x / depth), with the centre in the middle of the frame.
// It comes in the two roundings the engine draws with; the pictures depend on which is used where.
// Depth z must not be 0; a caller that needs a finite result checks it.
#pragma once

#include "scene/math.h"

inline constexpr float kProjectionCentreX = 320.0f;
inline constexpr float kProjectionCentreY = 200.0f;

struct ScreenPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// Polygon corners: k = P / z in single precision first, then x k + 320 and y k + 200. For one
// float or for a vector of them, one corner per lane.
template <typename Floats>
[[gnu::always_inline]] inline void project_corner_into(float projection, const Floats& x,
                                                       const Floats& y, const Floats& z,
                                                       Floats& screen_x, Floats& screen_y) {
  const Floats k = projection / z;
  screen_x = x * k + kProjectionCentreX;
  screen_y = y * k + kProjectionCentreY;
}

inline ScreenPoint project_corner(float projection, const Vec4& p) {
  ScreenPoint s;
  project_corner_into(projection, p.x, p.y, p.z, s.x, s.y);
  return s;
}

// A point drawn on its own (a sprite, a line end): x P / z + 320 and y P / z + 200, the product
// rounded first.
inline ScreenPoint project_point(float projection, const Vec4& p) {
  return {p.x * projection / p.z + kProjectionCentreX, p.y * projection / p.z + kProjectionCentreY};
}
