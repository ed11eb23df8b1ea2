// The view volume's planes against the projection x = 320 + F x / z, y = 200 + F y / z of the
// 640 x 400 frame, and the triangle classification rule.
#include "scene/frustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

bool inside_all(const ViewFrustum& frustum, float x, float y, float z) {
  for (const FrustumPlane& plane : frustum.planes) {
    if (frustum_plane_distance(plane, x, y, z) < 0.0f) return false;
  }
  return true;
}

TEST(FrustumBuild, PlanesForFocal256) {
  ViewFrustum frustum;
  for (FrustumPlane& plane : frustum.planes) plane = {9, 9, 9, 9};
  frustum_build(frustum, 256);
  const FrustumPlane& left = frustum.planes[kFrustumLeft];
  EXPECT_NEAR(left.a, 0.62477f, 5e-6f);
  EXPECT_EQ(left.b, 0.0f);
  EXPECT_NEAR(left.c, 0.78081f, 5e-6f);
  EXPECT_EQ(left.d, 0);
  EXPECT_NEAR(std::atan2(left.c, left.a), 0.895955f, 1e-6f);
  EXPECT_NEAR(std::atan2(frustum.planes[kFrustumTop].c, frustum.planes[kFrustumTop].b),
              0.663103f, 1e-6f);
  const FrustumPlane& near = frustum.planes[kFrustumNear];
  EXPECT_EQ(near.a, 0.0f);
  EXPECT_EQ(near.b, 0.0f);
  EXPECT_EQ(near.c, 1.0f);
  EXPECT_EQ(near.d, -10);
}

// Where each side plane cuts the screen: on the boundary x / z = -c / a (or y / z = -c / b).
TEST(FrustumBuild, SidePlanesCutTheFrameJustInsideItsEdges) {
  ViewFrustum frustum;
  frustum_build(frustum, 256);
  struct Cut {
    int plane;
    bool horizontal;
    double screen;
  };
  const Cut cuts[] = {{kFrustumLeft, true, 0.066},
                      {kFrustumRight, true, 639.934},
                      {kFrustumTop, false, 0.041},
                      {kFrustumBottom, false, 399.959}};
  for (const Cut& cut : cuts) {
    const FrustumPlane& p = frustum.planes[cut.plane];
    const double slope = cut.horizontal ? -p.c / p.a : -p.c / p.b;
    const double centre = cut.horizontal ? 320.0 : 200.0;
    EXPECT_NEAR(centre + 256.0 * slope, cut.screen, 1e-3) << cut.plane;
  }
}

// For every focal value the side planes pass through the eye, the near plane lies 10 units
// behind it, and a point inside the volume projects inside the frame, with the margin the
// 0.0001 radian gives, while a point projecting beyond the frame is outside.
TEST(FrustumBuild, VolumeMatchesTheFrameForAnyFocal) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> screen_x(-200.0f, 840.0f);
  std::uniform_real_distribution<float> screen_y(-200.0f, 600.0f);
  std::uniform_real_distribution<float> depth(0.5f, 3000.0f);
  for (const int focal : {50, 100, 208, 256, 400, 512}) {
    ViewFrustum frustum;
    frustum_build(frustum, focal);
    for (int p = kFrustumLeft; p <= kFrustumBottom; ++p) {
      EXPECT_EQ(frustum_plane_distance(frustum.planes[p], 0, 0, 0), 0.0f) << focal << " " << p;
    }
    EXPECT_EQ(frustum_plane_distance(frustum.planes[kFrustumNear], 0, 0, 0), 10.0f);
    for (int i = 0; i < 2000; ++i) {
      const float sx = screen_x(random);
      const float sy = screen_y(random);
      const float z = depth(random);
      const float x = (sx - 320.0f) * z / static_cast<float>(focal);
      const float y = (sy - 200.0f) * z / static_cast<float>(focal);
      const bool well_inside = sx > 1.0f && sx < 639.0f && sy > 1.0f && sy < 399.0f;
      const bool outside = sx < 0.0f || sx > 640.0f || sy < 0.0f || sy > 400.0f;
      if (well_inside) {
        EXPECT_TRUE(inside_all(frustum, x, y, z)) << focal << " " << sx << "," << sy;
      }
      if (outside) {
        EXPECT_FALSE(inside_all(frustum, x, y, z)) << focal << " " << sx << "," << sy;
      }
    }
  }
}

TEST(FrustumBuild, PointsOnTheAxis) {
  ViewFrustum frustum;
  frustum_build(frustum, 256);
  EXPECT_TRUE(inside_all(frustum, 0, 0, 1));
  for (int p = kFrustumLeft; p <= kFrustumBottom; ++p) {
    EXPECT_LT(frustum_plane_distance(frustum.planes[p], 0, 0, -1), 0.0f) << p;
  }
  EXPECT_GE(frustum_plane_distance(frustum.planes[kFrustumNear], 0, 0, -1), 0.0f);
  EXPECT_EQ(frustum_plane_distance(frustum.planes[kFrustumNear], 0, 0, -10), 0.0f);
  EXPECT_LT(frustum_plane_distance(frustum.planes[kFrustumNear], 0, 0, -10.5f), 0.0f);
}

// A plane whose distance is the point's z lets each case give its three distances directly.
TEST(FrustumClassify, DistanceTriples) {
  const FrustumPlane plane{0.0f, 0.0f, 1.0f, 0};
  struct Case {
    float d0, d1, d2;
    FrustumSide side;
  };
  const Case cases[] = {
      {0, 0, -1, kFrustumOutside},     {0, 0, 0, kFrustumInside},
      {1, -1, -1, kFrustumStraddling}, {-1, -1, -1, kFrustumOutside},
      {-1, 0, -1, kFrustumOutside},    {1, 2, 3, kFrustumInside},
      {0, 1, -1, kFrustumStraddling},  {-1, -1, 1, kFrustumStraddling},
      // Corner 2 on the plane and the others outside is straddling, not outside: the rule looks
      // at the third corner alone for "strictly outside".
      {-1, -1, 0, kFrustumStraddling},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frustum_classify_triangle({0, 0, c.d0, 0}, {0, 0, c.d1, 0}, {0, 0, c.d2, 0}, plane),
              c.side)
        << c.d0 << " " << c.d1 << " " << c.d2;
  }
}

TEST(FrustumClassify, UsesTheIntegerOffset) {
  ViewFrustum frustum;
  frustum_build(frustum, 256);
  const FrustumPlane& near = frustum.planes[kFrustumNear];
  EXPECT_EQ(frustum_classify_triangle({0, 0, -10, 0}, {5, 5, -10, 0}, {-5, 3, -10, 0}, near),
            kFrustumInside);
  EXPECT_EQ(frustum_classify_triangle({0, 0, -11, 0}, {5, 5, -12, 0}, {-5, 3, -10.5f, 0}, near),
            kFrustumOutside);
}

}  // namespace
