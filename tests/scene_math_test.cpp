// Matrix builders and scene axes, checked through an independent reading of the point transform
// (3 x 3 block transposed, fourth column added).
#include "scene/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Tests the matrix builders in two ways, by their elements and by where they send points, and then
// the conversion of file coordinates to scene axes. Points go through this function, which does
// the arithmetic itself, so an error in the library's own transform cannot hide one in a builder.
// Row r of the 3 x 3 block is the image of axis r, and the translation sits in the fourth column.
// Matrices usually start out holding junk, so an element that a builder fails to write shows up.
Vec4 apply(const Matrix4& matrix, Vec4 p) {
  const auto& m = matrix.m;
  return Vec4{m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[0][3],
              m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[1][3],
              m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[2][3], 0.0f};
}

Matrix4 filled(float value) {
  Matrix4 matrix;
  for (auto& row : matrix.m) row.fill(value);
  return matrix;
}

// w is left out because apply sets it to zero whatever the matrix holds.
void expect_near_vec(Vec4 actual, Vec4 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

using Builder = void (*)(Matrix4&, float);

// Pairs a builder with an axis perpendicular to its rotation axis, since the rotation axis itself
// stays put and would not reveal the direction of turning.
struct AxisCase {
  const char* name;
  Builder build;
  Vec4 (*turned)(float a);  // where the axis the builder turns goes for angle a
  Vec4 from;
};

// Read at a small positive angle, the rows say that x turns z towards y, y turns x towards z, and
// z turns y towards x.
const AxisCase kAxes[] = {
    {"x", matrix_rotation_x,
     [](float a) { return Vec4{0.0f, std::sin(a), std::cos(a), 0.0f}; }, {0, 0, 1, 0}},
    {"y", matrix_rotation_y,
     [](float a) { return Vec4{std::cos(a), 0.0f, std::sin(a), 0.0f}; }, {1, 0, 0, 0}},
    {"z", matrix_rotation_z,
     [](float a) { return Vec4{std::sin(a), std::cos(a), 0.0f, 0.0f}; }, {0, 1, 0, 0}},
};

TEST(MatrixBuilders, IdentityClearsEveryElement) {
  Matrix4 matrix = filled(9.0f);
  Matrix4& result = matrix_identity(matrix);
  // The builder returns its own argument, so a call can be used inside a larger expression.
  EXPECT_EQ(&result, &matrix);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(matrix.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
  }
  EXPECT_EQ(matrix.m, kMatrixIdentity.m);
}

TEST(MatrixBuilders, RotationsAtZeroAreIdentityWhateverTheMatrixHeld) {
  for (const AxisCase& axis : kAxes) {
    Matrix4 matrix = filled(-3.0f);
    axis.build(matrix, 0.0f);
    // Exact comparison works because sin 0 and cos 0 are exact, and a -0.0 from a negated sine
    // compares equal to 0.0.
    EXPECT_EQ(matrix.m, kMatrixIdentity.m) << axis.name;
  }
}

// Orthonormal with determinant +1, fourth row and column those of the identity, and a positive
// angle turning the named axis the stated way: over many random angles, for each builder.
TEST(MatrixBuilders, RotationsArePureRotationsTurningTheStatedWay) {
  std::mt19937 random(12345);
  // Seven radians is more than a full turn, so both directions are covered beyond 2 pi.
  std::uniform_real_distribution<float> angles(-7.0f, 7.0f);
  for (const AxisCase& axis : kAxes) {
    for (int i = 0; i < 200; ++i) {
      const float a = angles(random);
      Matrix4 matrix = filled(5.0f);
      axis.build(matrix, a);
      const auto& m = matrix.m;
      for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < 3; ++s) {
          const float dot = m[r][0] * m[s][0] + m[r][1] * m[s][1] + m[r][2] * m[s][2];
          EXPECT_NEAR(dot, r == s ? 1.0f : 0.0f, 1e-6f) << axis.name << " " << a;
        }
      }
      // Orthonormal rows alone would also admit a reflection; the determinant of +1 rules that
      // out.
      const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                        m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                        m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
      EXPECT_NEAR(det, 1.0f, 1e-6f);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m[3][k], 0.0f);
        EXPECT_EQ(m[k][3], 0.0f);
      }
      EXPECT_EQ(m[3][3], 1.0f);
      expect_near_vec(apply(matrix, axis.from), axis.turned(a), 1e-6f);
    }
  }
}

// The float nearest pi / 2 is not exact, so the cosine comes out as a tiny non-zero number and
// needs a tolerance, while the sine rounds to exactly 1.
TEST(MatrixBuilders, QuarterTurnAboutZ) {
  Matrix4 matrix;
  matrix_rotation_z(matrix, std::numbers::pi_v<float> / 2.0f);
  EXPECT_NEAR(matrix.m[0][0], 0.0f, 1e-7f);
  EXPECT_EQ(matrix.m[0][1], -1.0f);
  EXPECT_EQ(matrix.m[1][0], 1.0f);
  EXPECT_NEAR(matrix.m[1][1], 0.0f, 1e-7f);
  expect_near_vec(apply(matrix, {1, 0, 0, 0}), {0, -1, 0, 0}, 1e-7f);
  expect_near_vec(apply(matrix, {0, 1, 0, 0}), {1, 0, 0, 0}, 1e-7f);
}

TEST(MatrixBuilders, ScaleWritesOnlyTheDiagonal) {
  Matrix4 matrix;
  matrix_identity(matrix);
  // Just three elements are written, so the matrix must hold something meaningful beforehand. The
  // 99 in w must not reach m[3][3].
  matrix_set_scale(matrix, {2, 3, 4, 99});
  EXPECT_EQ(matrix.m[0][0], 2.0f);
  EXPECT_EQ(matrix.m[1][1], 3.0f);
  EXPECT_EQ(matrix.m[2][2], 4.0f);
  EXPECT_EQ(matrix.m[3][3], 1.0f);
  expect_near_vec(apply(matrix, {1, 1, 1, 0}), {2, 3, 4, 0}, 0.0f);
  expect_near_vec(apply(matrix, {0, 0, 0, 0}), {0, 0, 0, 0}, 0.0f);

  // On a rotation the diagonal is replaced, not multiplied, so this call does not combine a scale
  // with an existing rotation.
  Matrix4 rotation;
  matrix_rotation_x(rotation, 0.7f);
  Matrix4 scaled = rotation;
  matrix_set_scale(scaled, {2, 3, 4, 0});
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (r == c && r < 3) continue;
      EXPECT_EQ(scaled.m[r][c], rotation.m[r][c]) << r << c;
    }
  }
}

TEST(MatrixBuilders, TranslationWritesOnlyTheFourthColumn) {
  Matrix4 matrix;
  matrix_identity(matrix);
  matrix_set_translation(matrix, {5, 6, 7, 99});
  expect_near_vec(apply(matrix, {0, 0, 0, 0}), {5, 6, 7, 0}, 0.0f);
  expect_near_vec(apply(matrix, {1, -1, 2, 0}), {6, 5, 9, 0}, 0.0f);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(matrix.m[r][c], r == c ? 1.0f : 0.0f);
  }
  EXPECT_EQ(matrix.m[3][3], 1.0f);

  // On a matrix full of 8s, only rows 0 to 2 of the last column may change, to 5, 6 and 7, which
  // is 5 + r.
  Matrix4 garbage = filled(8.0f);
  matrix_set_translation(garbage, {5, 6, 7, 0});
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float expected = (c == 3 && r < 3) ? 5.0f + static_cast<float>(r) : 8.0f;
      EXPECT_EQ(garbage.m[r][c], expected) << r << c;
    }
  }
}

TEST(SceneAxes, FileTripleBecomesXMinusZMinusY) {
  const Vec4 v = vector_from_3ds(1, 2, 3);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, -3.0f);
  EXPECT_EQ(v.z, -2.0f);
  EXPECT_EQ(v.w, 0.0f);
}

// The mapping is a reflection: it reverses the handedness of every frame.
TEST(SceneAxes, MappingReversesHandedness) {
  // The axes map to (1, 0, 0), (0, 0, -1) and (0, -1, 0). The cross product of the first two is
  // (0, 1, 0), and its dot product with the third is -1, where a mapping that kept handedness
  // would give +1.
  const Vec4 ex = vector_from_3ds(1, 0, 0);
  const Vec4 ey = vector_from_3ds(0, 1, 0);
  const Vec4 ez = vector_from_3ds(0, 0, 1);
  const Vec4 cross = vector_cross(ex, ey);
  EXPECT_EQ(vector_dot(cross, ez), -1.0f);
}

}  // namespace
