// The transform record: a matrix with the pair products the seven-multiplication point
// transform reads (the 3 x 3 block acts transposed, the fourth column adds the translation).
#pragma once

#include "scene/math.h"

// p0 = m00 m10, p1 = m01 m11, p2 = m02 m12. Valid only after the products are prepared from the
// current elements; any change to the elements leaves them stale. For the identity all three are 0.
struct TransformMatrix {
  Matrix4 matrix;
  float p0 = 0.0f;
  float p1 = 0.0f;
  float p2 = 0.0f;
};

struct Camera;

// Computes p0, p1, p2 from the current elements.
void matrix_prepare(TransformMatrix& transform);

// The point (x, y, z) under a prepared transform, in seven multiplications: with xy = x y rounded
// to single precision, x' = (m00 + y)(m10 + x) + m20 z - p0 - xy + m03, and likewise y' and z'
// with columns 1 and 2, each evaluated in double and rounded once. The result's w is 0.
// Inline: the renderer runs it for every vertex, vertex normal and face normal.
inline Vec4 transform_point(const TransformMatrix& transform, const Vec4& point) {
  const auto& m = transform.matrix.m;
  const double x = point.x;
  const double y = point.y;
  const double z = point.z;
  const double xy = point.x * point.y;  // rounded to single first, as the pair products were
  const auto column = [&](int c, float pair) {
    return static_cast<float>((m[0][c] + y) * (m[1][c] + x) + m[2][c] * z - pair - xy + m[c][3]);
  };
  return {column(0, transform.p0), column(1, transform.p1), column(2, transform.p2), 0.0f};
}

// A B: element (i, j) is the sum over k of a_ik b_kj. Applying A B to a point (3 x 3 blocks)
// applies A first, then B.
Matrix4 matrix_multiply(const Matrix4& a, const Matrix4& b);

// Rebuilds the camera's look-at transform from its position, target and extra angles:
// view_transform takes scene space to camera space (x right, y along the scene's up axis, depth
// along the line of sight), view_rotation is the same without translation; both prepared.
// A camera looking at its own position or straight up or down has no axes; the missing axes come
// out zero instead of not-a-number.
void camera_update_view(Camera& camera);
