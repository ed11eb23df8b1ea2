#include "render/clip.h"

#include <algorithm>
#include <utility>

namespace {

enum class Carried { kPositionOnly, kNormal, kMapping };

// (to - from) * t + from, in this order: the crossing is measured from the current vertex toward
// its predecessor.
float lerp_from(float from, float to, float t) { return (to - from) * t + from; }

std::uint8_t lerp_byte(std::uint8_t from, std::uint8_t to, float t) {
  // t lies in (0, 1], so the value stays within 0..255; truncation toward zero.
  return static_cast<std::uint8_t>(static_cast<int>(
      lerp_from(static_cast<float>(from), static_cast<float>(to), t)));
}

template <Carried kCarried>
Vertex crossing(const Vertex& cur, const Vertex& prev, float dc, float dp) {
  const float t = dc / (dc - dp);
  Vertex x = cur;
  x.position.x = lerp_from(cur.position.x, prev.position.x, t);
  x.position.y = lerp_from(cur.position.y, prev.position.y, t);
  x.position.z = lerp_from(cur.position.z, prev.position.z, t);
  if constexpr (kCarried == Carried::kNormal) {
    x.normal.x = lerp_from(cur.normal.x, prev.normal.x, t);
    x.normal.y = lerp_from(cur.normal.y, prev.normal.y, t);
    x.normal.z = lerp_from(cur.normal.z, prev.normal.z, t);
  }
  if constexpr (kCarried == Carried::kMapping) {
    x.u = lerp_byte(cur.u, prev.u, t);
    x.v = lerp_byte(cur.v, prev.v, t);
  }
  return x;
}

float distance(const FrustumPlane& plane, const Vec4& point) {
  return frustum_plane_distance(plane, point.x, point.y, point.z);
}

bool wholly_inside(const ClipPolygon& polygon, const FrustumPlane& plane) {
  const int n = std::clamp(polygon.count, 0, kClipPolygonCapacity);
  for (int i = 0; i < n; ++i) {
    if (!(distance(plane, polygon.vertices[i].position) >= 0.0f)) return false;
  }
  return true;
}

void append(ClipPolygon& polygon, const Vertex& vertex) {
  if (polygon.count < kClipPolygonCapacity) polygon.vertices[polygon.count++] = vertex;
}

template <Carried kCarried>
void clip_polygon(const ClipPolygon& input, const FrustumPlane& plane, ClipPolygon& output) {
  output.count = 0;
  const int n = std::clamp(input.count, 0, kClipPolygonCapacity);
  if (n == 0) return;
  const Vertex* prev = &input.vertices[n - 1];
  float dp = distance(plane, prev->position);
  for (int i = 0; i < n; ++i) {
    const Vertex& cur = input.vertices[i];
    const float dc = distance(plane, cur.position);
    // A vertex on the plane after an outside one, and an edge from the plane to the outside,
    // append nothing: neither rule below holds for a zero distance on that side.
    if (dc >= 0 && dp >= 0) {
      append(output, cur);
    } else if (dc < 0 && dp > 0) {
      append(output, crossing<kCarried>(cur, *prev, dc, dp));
    } else if (dc > 0 && dp < 0) {
      append(output, crossing<kCarried>(cur, *prev, dc, dp));
      append(output, cur);
    }
    prev = &cur;
    dp = dc;
  }
}

}  // namespace

void clip_positions(const ClipPolygon& input, const FrustumPlane& plane, ClipPolygon& output) {
  clip_polygon<Carried::kPositionOnly>(input, plane, output);
}

void clip_with_normals(const ClipPolygon& input, const FrustumPlane& plane, ClipPolygon& output) {
  clip_polygon<Carried::kNormal>(input, plane, output);
}

void clip_with_mapping(const ClipPolygon& input, const FrustumPlane& plane, ClipPolygon& output) {
  clip_polygon<Carried::kMapping>(input, plane, output);
}

ClipPolygon& clip_to_frustum(ClipPolygon& polygon, ClipPolygon& scratch,
                             const ViewFrustum& frustum, ClipVariant variant) {
  polygon.count = std::clamp(polygon.count, 0, kClipPolygonCapacity);
  ClipPolygon* input = &polygon;
  ClipPolygon* output = &scratch;
  for (const FrustumPlane& plane : frustum.planes) {
    // Most faces lie wholly inside most planes; such a step would copy the polygon unchanged.
    if (wholly_inside(*input, plane)) continue;
    switch (variant) {
      case ClipVariant::kPositions: clip_positions(*input, plane, *output); break;
      case ClipVariant::kNormals: clip_with_normals(*input, plane, *output); break;
      case ClipVariant::kMapping: clip_with_mapping(*input, plane, *output); break;
    }
    std::swap(input, output);
  }
  return *input;
}
