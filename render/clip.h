// Clipping of camera-space polygons against one plane of the view frustum (Sutherland-Hodgman),
// keeping the inner side. Accepts any vertex count; never reads or writes past the polygon's room.
#pragma once

#include <array>
#include <cstdint>

#include "scene/frustum.h"
#include "scene/scene.h"

// A triangle cut by the five frustum planes has at most eight corners; two spare.
inline constexpr int kClipPolygonCapacity = 10;

// A face on its way through the clipping. Of each vertex only the position (camera space; w is
// carried along), the normal (camera space) and the mapping bytes u and v are read.
struct ClipPolygon {
  std::array<Vertex, kClipPolygonCapacity> vertices;
  std::int32_t count = 0;  // vertices in use; a count outside 0..capacity is read as clamped
};

// Each variant writes into `output` the part of `input` on the inner side of `plane`; the two
// must be different polygons. A crossing point gets its position interpolated, and:
//   clip_positions:    nothing else (its other fields are copied from the inner end point and
//                      carry no meaning),
//   clip_with_normals: the normal too,
//   clip_with_mapping: u and v too, truncated to bytes.
// Surviving vertices are copied whole. A polygon that is not convex can gain more corners than
// the room holds; the corners past the room are dropped (a convex one never reaches it).
void clip_positions(const ClipPolygon& input, const FrustumPlane& plane, ClipPolygon& output);
void clip_with_normals(const ClipPolygon& input, const FrustumPlane& plane, ClipPolygon& output);
void clip_with_mapping(const ClipPolygon& input, const FrustumPlane& plane, ClipPolygon& output);

// Which attributes the crossings of a face carry: the one its drawing reads.
enum class ClipVariant { kPositions, kNormals, kMapping };

// Clips `polygon` by the frustum's planes in order 0 to 4, each step reading one of the two
// polygons and writing the other; returns the one that holds the result, whose count always lies
// within the room. A step whose plane has every vertex inside is passed over: it would only copy.
ClipPolygon& clip_to_frustum(ClipPolygon& polygon, ClipPolygon& scratch,
                             const ViewFrustum& frustum, ClipVariant variant);
