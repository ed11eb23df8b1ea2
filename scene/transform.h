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

// The same transform for four points at once, one point per lane: each element of the matrix
// spread over the lanes, each lane doing the operations of transform_point in its order (GCC's and
// Clang's vector types: wide registers where the target has them, pairs or single lanes elsewhere).
using TransformLanes = double __attribute__((vector_size(32)));
using PointLanes = float __attribute__((vector_size(16)));

// One coordinate of four points per vector.
struct FourPoints {
  PointLanes x, y, z;
};

// Column c's formula reads plus_y[c], plus_x[c], times_z[c], pair[c] and shift[c].
struct TransformSpread {
  TransformLanes plus_y[3];   // m[0][c], to which y is added
  TransformLanes plus_x[3];   // m[1][c], to which x is added
  TransformLanes times_z[3];  // m[2][c]
  TransformLanes pair[3];     // the prepared pair product of column c
  TransformLanes shift[3];    // m[c][3]
};

// Filled in place: a vector type passed by value would depend on the target's calling convention.
inline void transform_spread(const TransformMatrix& transform, TransformSpread& out) {
  const auto& m = transform.matrix.m;
  const float pairs[3] = {transform.p0, transform.p1, transform.p2};
  for (int c = 0; c < 3; ++c) {
    out.plus_y[c] = TransformLanes{} + m[0][c];
    out.plus_x[c] = TransformLanes{} + m[1][c];
    out.times_z[c] = TransformLanes{} + m[2][c];
    out.pair[c] = TransformLanes{} + pairs[c];
    out.shift[c] = TransformLanes{} + m[c][3];
  }
}

// transform_point of each of the four points, bit for bit, in place.
[[gnu::always_inline]] inline void transform_four_points(const TransformSpread& t, FourPoints& p) {
  // Widened lane by lane: GCC takes this for the one instruction it is, where it splits
  // __builtin_convertvector's widening into halves.
  const PointLanes product = p.x * p.y;  // rounded to single first, as in transform_point
  const TransformLanes x{p.x[0], p.x[1], p.x[2], p.x[3]};
  const TransformLanes y{p.y[0], p.y[1], p.y[2], p.y[3]};
  const TransformLanes z{p.z[0], p.z[1], p.z[2], p.z[3]};
  const TransformLanes xy{product[0], product[1], product[2], product[3]};
  const auto column = [&](int c) {
    const TransformLanes sum =
        (t.plus_y[c] + y) * (t.plus_x[c] + x) + t.times_z[c] * z - t.pair[c] - xy + t.shift[c];
    return __builtin_convertvector(sum, PointLanes);
  };
  p.x = column(0);
  p.y = column(1);
  p.z = column(2);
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
