/*
 * Turns a camera's focal value into five clipping planes and tells on which side of one plane a
 * triangle lies. frustum_build must fill the planes before distances taken against them mean
 * anything. The classifier rests on the same signed distance that is offered on its own, so both
 * agree on which side a point is.
 */
#include "scene/frustum.h"

#include <cmath>

namespace {

// Pulls each half-angle in so that projections land inside the frame, not on its edge.
constexpr double kEdgeMargin = 0.0001;
constexpr double kHalfWidth = 320.0;
constexpr double kHalfHeight = 200.0;
constexpr std::int32_t kNearDistance = -10;

}  // namespace

void frustum_build(ViewFrustum& frustum, std::int32_t focal) {
  const double f = focal;
  // The angles are stored in single precision and the sines and cosines taken of the stored values.
  const float half_x = static_cast<float>(std::atan2(kHalfWidth, f) - kEdgeMargin);
  const float half_y = static_cast<float>(std::atan2(kHalfHeight, f) - kEdgeMargin);
  const float cos_x = static_cast<float>(std::cos(static_cast<double>(half_x)));
  const float sin_x = static_cast<float>(std::sin(static_cast<double>(half_x)));
  const float cos_y = static_cast<float>(std::cos(static_cast<double>(half_y)));
  const float sin_y = static_cast<float>(std::sin(static_cast<double>(half_y)));

  // All four side planes pass through the camera origin, hence d = 0. With focal 320 the
  // half-angle is just under 45 degrees, so the point (-100, 0, 100), exactly on the left screen
  // edge, gets a distance of about -0.014 and is outside.
  frustum.planes[kFrustumLeft] = {cos_x, 0.0f, sin_x, 0};
  frustum.planes[kFrustumRight] = {-cos_x, 0.0f, sin_x, 0};
  frustum.planes[kFrustumTop] = {0.0f, cos_y, sin_y, 0};
  frustum.planes[kFrustumBottom] = {0.0f, -cos_y, sin_y, 0};
  frustum.planes[kFrustumNear] = {0.0f, 0.0f, 1.0f, kNearDistance};
}

float frustum_plane_distance(const FrustumPlane& plane, float x, float y, float z) {
  return plane.a * x + plane.b * y + plane.c * z - static_cast<float>(plane.d);
}

FrustumSide frustum_classify_triangle(const Vec4& p0, const Vec4& p1, const Vec4& p2,
                                      const FrustumPlane& plane) {
  const float d0 = frustum_plane_distance(plane, p0.x, p0.y, p0.z);
  const float d1 = frustum_plane_distance(plane, p1.x, p1.y, p1.z);
  const float d2 = frustum_plane_distance(plane, p2.x, p2.y, p2.z);
  // Only d2 must be strictly negative: distances 0, -1, -1 give outside, while -1, -1, 0 give
  // straddling.
  if (d2 < 0.0f && !(d0 > 0.0f) && !(d1 > 0.0f)) return kFrustumOutside;
  if (!(d0 < 0.0f) && !(d1 < 0.0f) && !(d2 < 0.0f)) return kFrustumInside;
  return kFrustumStraddling;
}
