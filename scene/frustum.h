// The view volume in camera space: five planes bounding what a camera of a given focal value shows
// inside the 640 x 400 frame, and the classification of a triangle against one plane.
#pragma once

#include <array>
#include <cstdint>

#include "scene/math.h"

// Signed distance of (x, y, z): a x + b y + c z - d, d converted to float; >= 0 is inside.
struct FrustumPlane {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  std::int32_t d = 0;
};

enum FrustumPlaneIndex : int {
  kFrustumLeft = 0,    // keeps the left screen edge, x = 0
  kFrustumRight = 1,   // keeps the right screen edge, x = 640
  kFrustumTop = 2,     // keeps the top screen edge, y = 0
  kFrustumBottom = 3,  // keeps the bottom screen edge, y = 400
  kFrustumNear = 4,    // keeps z >= -10; the four side planes already keep only z >= 0
  kFrustumPlaneCount = 5,
};

struct ViewFrustum {
  std::array<FrustumPlane, kFrustumPlaneCount> planes{};
};

// The scene's planes for focal value F (pixels per unit of x / depth). The half-angles
// atan2(320, F) and atan2(200, F) are pulled in by 0.0001 radian so that every clipped vertex
// projects strictly inside the frame.
void frustum_build(ViewFrustum& frustum, std::int32_t focal);

float frustum_plane_distance(const FrustumPlane& plane, float x, float y, float z);

enum FrustumSide : int {
  kFrustumOutside = 0,
  kFrustumInside = 1,
  kFrustumStraddling = 2,
};

// With d0, d1, d2 the distances of the three corners: outside when d2 < 0 and neither d0 nor d1
// is > 0 (a triangle touching the plane from outside counts as outside), inside when none is < 0,
// straddling otherwise.
FrustumSide frustum_classify_triangle(const Vec4& p0, const Vec4& p1, const Vec4& p2,
                                      const FrustumPlane& plane);
