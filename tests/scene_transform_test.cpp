#include "scene/transform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "scene/scene.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

TransformMatrix prepared(const Matrix4& m) {
  TransformMatrix t{m};
  matrix_prepare(t);
  return t;
}

void expect_near(const Vec4& got, const Vec4& want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(Transform, IdentityAndQuarterTurn) {
  const TransformMatrix identity = prepared(kMatrixIdentity);
  for (const Vec4 p : {Vec4{0, 0, 0, 0}, Vec4{1, 2, 3, 0}, Vec4{-250, 125, 4000, 0},
                       Vec4{0.5f, -0.25f, 0.125f, 0}}) {
    const Vec4 q = transform_point(identity, p);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);
  }

  Matrix4 rz;
  matrix_rotation_z(rz, kHalfPi);
  const TransformMatrix quarter = prepared(rz);
  expect_near(transform_point(quarter, {1, 0, 0, 0}), {0, -1, 0, 0}, 1e-6f, "x axis");
  expect_near(transform_point(quarter, {0, 1, 0, 0}), {1, 0, 0, 0}, 1e-6f, "y axis");
}

// The seven-multiplication form agrees with the plain reading x' = m00 x + m10 y + m20 z + m03
// (3 x 3 block transposed) up to the rounding of the pair products and of x y.
TEST(Transform, PointTransformReadsTheBlockTransposed) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> element(-2.0f, 2.0f);
  std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
  for (int n = 0; n < 500; ++n) {
    Matrix4 m;
    matrix_identity(m);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) m.m[r][c] = element(random);
    }
    const TransformMatrix t = prepared(m);
    const Vec4 p = {coordinate(random), coordinate(random), coordinate(random), 0};
    Vec4 want;
    float* out[3] = {&want.x, &want.y, &want.z};
    for (int c = 0; c < 3; ++c) {
      *out[c] = static_cast<float>(double(m.m[0][c]) * p.x + double(m.m[1][c]) * p.y +
                                   double(m.m[2][c]) * p.z + m.m[c][3]);
    }
    expect_near(transform_point(t, p), want, 2e-3f, "random");
  }
}

// The lane form against the point form, bit for bit, over magnitudes from tiny to huge and
// exact zeros; half the cases put far points under small elements, where the pair products cancel
// most of the sum and an operation out of order would round apart.
TEST(Transform, FourPointsGiveThePointTransformBitForBit) {
  std::mt19937 random(11);
  const auto value = [&](int lowest, int highest) {
    if (random() % 8 == 0) return 0.0f;
    const int exponent = lowest + static_cast<int>(random() % unsigned(highest - lowest + 1));
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random) * std::ldexp(1.0f, exponent);
  };
  for (int n = 0; n < 100000; ++n) {
    const bool cancelling = n % 2 == 1;
    Matrix4 m;
    matrix_identity(m);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) m.m[r][c] = cancelling ? value(-10, 0) : value(-20, 20);
    }
    const TransformMatrix t = prepared(m);
    TransformSpread spread;
    transform_spread(t, spread);
    const auto coordinate = [&] { return cancelling ? value(18, 22) : value(-20, 27); };
    // A different point in every lane, so that a lane reading its neighbour shows.
    Vec4 points[4];
    FourPoints lanes;
    for (int l = 0; l < 4; ++l) {
      points[l] = {coordinate(), coordinate(), coordinate(), value(0, 0)};
      lanes.x[l] = points[l].x;
      lanes.y[l] = points[l].y;
      lanes.z[l] = points[l].z;
    }
    transform_four_points(spread, lanes);
    for (int l = 0; l < 4; ++l) {
      const Vec4 want = transform_point(t, points[l]);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.x[l]), std::bit_cast<std::uint32_t>(want.x))
          << n << " lane " << l;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.y[l]), std::bit_cast<std::uint32_t>(want.y))
          << n << " lane " << l;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.z[l]), std::bit_cast<std::uint32_t>(want.z))
          << n << " lane " << l;
    }
  }
}

TEST(Transform, ProductAppliesTheLeftFactorFirst) {
  Matrix4 rx, ry;
  matrix_rotation_x(rx, kHalfPi);
  matrix_rotation_y(ry, kHalfPi);
  const TransformMatrix both = prepared(matrix_multiply(rx, ry));
  // Rx takes z to y; Ry leaves y alone. Ry first would take z to -x instead.
  expect_near(transform_point(both, {0, 0, 1, 0}), {0, 1, 0, 0}, 1e-6f, "z");
  // Rx leaves x; Ry takes x to z.
  expect_near(transform_point(both, {1, 0, 0, 0}), {0, 0, 1, 0}, 1e-6f, "x");

  // A rotation on the right keeps the left factor's translation column.
  Matrix4 moved;
  matrix_identity(moved);
  matrix_set_translation(moved, {5, 6, 7, 0});
  const Matrix4 turned = matrix_multiply(moved, rx);
  EXPECT_EQ(turned.m[0][3], 5.0f);
  EXPECT_EQ(turned.m[1][3], 6.0f);
  EXPECT_EQ(turned.m[2][3], 7.0f);
  EXPECT_EQ(turned.m[3][3], 1.0f);
  expect_near(transform_point(prepared(turned), {0, 0, 1, 0}), {5, 7, 7, 0}, 1e-5f, "moved");
}

TEST(CameraView, LookingDownTheDepthAxis) {
  Camera camera;
  camera.position = {0, 0, -10, 0};
  camera.target = {0, 0, 0, 0};
  camera_update_view(camera);
  const auto& m = camera.view_transform.matrix.m;
  const float want[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 10}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], want[r][c]) << r << "," << c;
  }
  for (int r = 0; r < 3; ++r) EXPECT_EQ(camera.view_rotation.matrix.m[r][3], 0.0f) << r;
  const Vec4 q = transform_point(camera.view_transform, {1, 2, 0, 0});
  EXPECT_EQ(q.x, 1.0f);
  EXPECT_EQ(q.y, 2.0f);
  EXPECT_EQ(q.z, 10.0f);
}

TEST(CameraView, AnyCameraSeesItsTargetStraightAhead) {
  Camera camera;
  camera.position = {300, -120, 40, 0};
  camera.target = {-20, 15, 260, 0};
  camera_update_view(camera);
  const Vec4 g = camera.target;
  const float distance = std::hypot(g.x - 300.0f, g.y + 120.0f, g.z - 40.0f);
  // The up axis is made perpendicular by a difference of nearly equal vectors, in single
  // precision: the target lands off the axis by a few hundred thousandths of its distance.
  const float tolerance = distance * 1e-4f;
  expect_near(transform_point(camera.view_transform, g), {0, 0, distance, 0}, tolerance, "target");
  // A point above the target lies up the camera-space y axis, not to the side.
  const Vec4 above = transform_point(camera.view_transform, {g.x, g.y + 10, g.z, 0});
  EXPECT_NEAR(above.x, 0.0f, tolerance);
  EXPECT_GT(above.y, 0.0f);
  // The rotation alone turns directions the same way.
  const Vec4 dir = transform_point(camera.view_rotation, {g.x - 300, g.y + 120, g.z - 40, 0});
  expect_near(dir, {0, 0, distance, 0}, tolerance, "direction");
}

TEST(CameraView, ExtraAnglesTurnOnlyTheBlocks) {
  Camera camera;
  camera.position = {0, 0, -10, 0};
  camera.target = {0, 0, 0, 0};
  camera.angle_z = kHalfPi;
  camera_update_view(camera);
  // Roll: after the look-at, Rz(-pi/2) takes camera-space x to y.
  expect_near(transform_point(camera.view_transform, {1, 0, 0, 0}), {0, 1, 10, 0}, 1e-5f, "roll");

  Camera turned;
  turned.position = {30, 40, -50, 0};
  turned.target = {1, 2, 3, 0};
  Camera plain = turned;
  turned.angle_x = 0.3f;
  turned.angle_y = -1.1f;
  turned.angle_z = 2.0f;
  camera_update_view(turned);
  camera_update_view(plain);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(turned.view_transform.matrix.m[r][3], plain.view_transform.matrix.m[r][3]) << r;
    EXPECT_EQ(turned.view_rotation.matrix.m[r][3], plain.view_rotation.matrix.m[r][3]) << r;
  }
  EXPECT_NE(turned.view_transform.matrix.m[0][0], plain.view_transform.matrix.m[0][0]);
  // Pair products are prepared for the turned elements.
  const auto& m = turned.view_transform.matrix.m;
  EXPECT_EQ(turned.view_transform.p0, m[0][0] * m[1][0]);
  EXPECT_EQ(turned.view_transform.p2, m[0][2] * m[1][2]);
}

TEST(CameraView, DegenerateCamerasGiveNumbers) {
  Camera on_itself;
  on_itself.position = {5, 5, 5, 0};
  on_itself.target = {5, 5, 5, 0};
  Camera straight_up;
  straight_up.position = {0, 0, 0, 0};
  straight_up.target = {0, 100, 0, 0};
  for (Camera* camera : {&on_itself, &straight_up}) {
    camera_update_view(*camera);
    for (const auto& row : camera->view_transform.matrix.m) {
      for (float e : row) EXPECT_FALSE(std::isnan(e));
    }
  }
}

}  // namespace
