/*
 * Fills matrices for rotation, scale and translation. The rotation builders reset the whole
 * matrix, whereas the scale and translation setters touch three elements each, so a rotation has
 * to be built before a translation is put into the same matrix.
 */
#include "scene/math.h"

#include <cmath>

namespace {

struct SineCosine {
  float sine;
  float cosine;
};

// Computed once per builder call, in double and rounded once to the stored single precision.
SineCosine sine_cosine(float angle) {
  const double a = angle;
  return {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a))};
}

}  // namespace

Matrix4& matrix_identity(Matrix4& matrix) {
  matrix.m = {};
  for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f;
  return matrix;
}

void matrix_rotation_x(Matrix4& matrix, float angle) {
  const SineCosine sc = sine_cosine(angle);
  matrix_identity(matrix);
  matrix.m[1][1] = sc.cosine;
  // The minus sits above the diagonal because points are read through the transposed block: at 90
  // degrees m21 = 1 sends (0, 0, 1) to y = 1.
  matrix.m[1][2] = -sc.sine;
  matrix.m[2][1] = sc.sine;
  matrix.m[2][2] = sc.cosine;
}

void matrix_rotation_y(Matrix4& matrix, float angle) {
  const SineCosine sc = sine_cosine(angle);
  matrix_identity(matrix);
  matrix.m[0][0] = sc.cosine;
  matrix.m[0][2] = sc.sine;
  matrix.m[2][0] = -sc.sine;
  matrix.m[2][2] = sc.cosine;
}

void matrix_rotation_z(Matrix4& matrix, float angle) {
  const SineCosine sc = sine_cosine(angle);
  matrix_identity(matrix);
  matrix.m[0][0] = sc.cosine;
  matrix.m[0][1] = -sc.sine;
  matrix.m[1][0] = sc.sine;
  matrix.m[1][1] = sc.cosine;
}

void matrix_set_scale(Matrix4& matrix, Vec4 scale) {
  // Overwrites the diagonal instead of multiplying: on a rotation matrix this would replace its
  // cosines.
  matrix.m[0][0] = scale.x;
  matrix.m[1][1] = scale.y;
  matrix.m[2][2] = scale.z;
}

void matrix_set_translation(Matrix4& matrix, Vec4 translation) {
  matrix.m[0][3] = translation.x;
  matrix.m[1][3] = translation.y;
  matrix.m[2][3] = translation.z;
}
