// The renderer's transform record: a matrix with the pair products its seven-multiplication point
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
