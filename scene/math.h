// The shared value types of the scene and the renderer: a four-float vector, a row-major 4 x 4
// matrix, the matrix builders, and the mapping from 3D Studio file axes to scene axes.
#pragma once

#include <array>

// x, y, z are the coordinates; w has no meaning anywhere: builders from three values set it to 0
// and no operation reads it. Copied by value wherever it is stored or passed.
struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// Sixteen floats, row-major: m[r][c] is the element of row r and column c, the (4r + c)-th float.
// Points are read with the upper 3 x 3 block transposed and the fourth column as translation:
//   x' = m00 x + m10 y + m20 z + m03,  y' = m01 x + m11 y + m21 z + m13,
//   z' = m02 x + m12 y + m22 z + m23.
// Every matrix the builders produce has the fourth row (0, 0, 0, 1).
struct Matrix4 {
  std::array<std::array<float, 4>, 4> m{};
};

inline constexpr Matrix4 kMatrixIdentity{{{
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
}}};

// All sixteen elements 0, then the diagonal 1.
Matrix4& matrix_identity(Matrix4& matrix);

// Pure rotations about one axis, each from a fresh identity; angles in radians. Under the reading
// above a positive angle turns, for x: z towards y ((0, 0, 1) -> (0, sin a, cos a)); for y: x
// towards z ((1, 0, 0) -> (cos a, 0, sin a)); for z: y towards x ((0, 1, 0) -> (sin a, cos a, 0)).
void matrix_rotation_x(Matrix4& matrix, float angle);
void matrix_rotation_y(Matrix4& matrix, float angle);
void matrix_rotation_z(Matrix4& matrix, float angle);

// Write only their three elements (the diagonal m00, m11, m22, or the translation column m03, m13,
// m23): applied to an identity they give a pure scale or a pure translation.
void matrix_set_scale(Matrix4& matrix, Vec4 scale);
void matrix_set_translation(Matrix4& matrix, Vec4 translation);

// Scene axes are the file's with the second and third exchanged and both negated: file (x, y, z)
// is scene (x, -z, -y). A reflection, so the scene's frame has the opposite handedness. Applied
// to positions only (vertices, keys, cameras, lights), never to mapping coordinates or scalars.
constexpr Vec4 vector_from_3ds(float x, float y, float z) { return Vec4{x, -z, -y, 0.0f}; }

// Small helpers on x, y, z in single precision; the result's w is 0.
constexpr Vec4 vector_add(Vec4 a, Vec4 b) { return Vec4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
constexpr Vec4 vector_sub(Vec4 a, Vec4 b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
constexpr Vec4 vector_scale(Vec4 a, float s) { return Vec4{a.x * s, a.y * s, a.z * s, 0.0f}; }
constexpr float vector_dot(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
constexpr Vec4 vector_cross(Vec4 a, Vec4 b) {
  return Vec4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
