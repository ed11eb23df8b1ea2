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

// The same transform laid out for many points: lane c of each row holds what column c's formula
// reads, lane 3 nothing, so one point's three columns are worked side by side, each lane doing the
// operations of transform_point in its order (GCC's and Clang's vector types: wide registers where
// the target has them, pairs or single lanes elsewhere).
using TransformLanes = double __attribute__((vector_size(32)));
struct TransformColumns {
  TransformLanes plus_y;   // m[0][c], to which y is added
  TransformLanes plus_x;   // m[1][c], to which x is added
  TransformLanes times_z;  // m[2][c]
  TransformLanes pair;     // the prepared pair product of column c
  TransformLanes shift;    // m[c][3]
};

// Filled in place: a vector type passed by value would depend on the target's calling convention.
inline void transform_columns(const TransformMatrix& transform, TransformColumns& out) {
  const auto& m = transform.matrix.m;
  out.plus_y = TransformLanes{m[0][0], m[0][1], m[0][2], 0.0};
  out.plus_x = TransformLanes{m[1][0], m[1][1], m[1][2], 0.0};
  out.times_z = TransformLanes{m[2][0], m[2][1], m[2][2], 0.0};
  out.pair = TransformLanes{transform.p0, transform.p1, transform.p2, 0.0};
  out.shift = TransformLanes{m[0][3], m[1][3], m[2][3], 0.0};
}

// transform_point(transform, point), bit for bit, for the columns of `transform`.
inline Vec4 transform_point_columns(const TransformColumns& t, const Vec4& point) {
  using Floats = float __attribute__((vector_size(16)));
  const double x = point.x;
  const double y = point.y;
  const double z = point.z;
  const double xy = point.x * point.y;  // rounded to single first, as in transform_point
  const TransformLanes sum = (t.plus_y + y) * (t.plus_x + x) + t.times_z * z - t.pair - xy + t.shift;
  const Floats r = __builtin_convertvector(sum, Floats);
  return {r[0], r[1], r[2], 0.0f};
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
