#include "scene/transform.h"

#include <cmath>

#include "scene/scene.h"

namespace {

// 1 / |v|, computed in double and kept in single precision; 0 for a vector of length 0.
float reciprocal_length(const Vec4& v) {
  const double squared = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                         static_cast<double>(v.z) * v.z;
  if (squared == 0.0) return 0.0f;
  return static_cast<float>(1.0 / std::sqrt(squared));
}

Vec4 normalised(const Vec4& v) { return vector_scale(v, reciprocal_length(v)); }

// ((m Rz(-c)) Rx(-b)) Ry(-a): the camera's extra angles. These factors have no translation, so
// the fourth column of m comes through unchanged.
Matrix4 apply_extra_angles(const Matrix4& m, const Camera& camera) {
  Matrix4 rz, rx, ry;
  matrix_rotation_z(rz, -camera.angle_z);
  matrix_rotation_x(rx, -camera.angle_x);
  matrix_rotation_y(ry, -camera.angle_y);
  return matrix_multiply(matrix_multiply(matrix_multiply(m, rz), rx), ry);
}

}  // namespace

void matrix_prepare(TransformMatrix& transform) {
  const auto& m = transform.matrix.m;
  transform.p0 = m[0][0] * m[1][0];
  transform.p1 = m[0][1] * m[1][1];
  transform.p2 = m[0][2] * m[1][2];
}

Matrix4 matrix_multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 product;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[i][k]) * b.m[k][j];
      product.m[i][j] = static_cast<float>(sum);
    }
  }
  return product;
}

void camera_update_view(Camera& camera) {
  const Vec4 eye = camera.position;
  const Vec4 target = camera.target;
  const Vec4 forward = normalised(vector_sub(target, eye));
  // The scene's up direction, made perpendicular to the line of sight.
  Vec4 up = vector_sub(vector_add(target, Vec4{0.0f, 1.0f, 0.0f, 0.0f}), eye);
  up = normalised(vector_sub(up, vector_scale(forward, vector_dot(up, forward))));
  const Vec4 right = normalised(vector_cross(up, forward));
  const Vec4 axes[3] = {right, up, forward};

  Matrix4 rotation;
  matrix_identity(rotation);
  for (int c = 0; c < 3; ++c) {
    rotation.m[0][c] = axes[c].x;
    rotation.m[1][c] = axes[c].y;
    rotation.m[2][c] = axes[c].z;
  }
  Matrix4 view = rotation;
  for (int c = 0; c < 3; ++c) view.m[c][3] = -vector_dot(axes[c], eye);

  camera.view_transform.matrix = apply_extra_angles(view, camera);
  camera.view_rotation.matrix = apply_extra_angles(rotation, camera);
  matrix_prepare(camera.view_transform);
  matrix_prepare(camera.view_rotation);
}
