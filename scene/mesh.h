// Mesh preparation after a load: faces linked to their vertices, unit normals, the pivot, the
// bounding-box mesh and materials bound by name; and the smoothing of camera-space positions.
#pragma once

#include "scene/scene.h"

// The box mesh: 8 corners at the extremes enlarged by this much on every side, and 12 faces.
inline constexpr float kBoundsMargin = 0.2f;
inline constexpr int kBoundsVertices = 8;
inline constexpr int kBoundsFaces = 12;

// Points every face's three vertex pointers at the vertices its indices name. A damaged face
// whose index lies outside the vertex list is pointed at vertex 0 instead, index rewritten to
// match; an object with faces but no vertices loses its faces. After this, every face of the
// object names three real vertices, by index and by pointer. The renderer's per-vertex work list
// is sized to the vertices here, so that drawing allocates nothing.
void mesh_link_faces(MeshObject& object);

// Unit face normals n = (Q - P) x (R - P) of the corners a, b, c, and unit vertex normals from
// the sum of the unit normals of the faces at each corner; each with the reciprocal of its length
// before normalising. A zero-length normal (a face without area, a vertex without faces, normals
// that cancel) is stored as (0, 0, 0) with reciprocal 0. Faces whose indices lie outside the
// vertex list are given a zero normal and add nothing.
void mesh_compute_normals(MeshObject& object);

// The same computation on the camera-space positions, into the camera-space normal fields (which
// keep no reciprocal length).
void mesh_compute_view_normals(MeshObject& object);

// The mean of the vertex positions; an object without vertices keeps its pivot.
void mesh_compute_pivot(MeshObject& object);

// Builds the box from the extremes of the vertex positions, enlarged by kBoundsMargin, as a new
// MeshObject with linked faces, replacing any earlier box. An object without vertices gets the
// box around the origin.
void mesh_build_bounds(MeshObject& object);

// Every face whose material name equals a scene material's name is bound to it; of materials
// named alike the last in the list wins. A face whose name matches none keeps its material.
void scene_bind_materials(Scene& scene, MeshObject& object);

// Runs smoothing_passes passes over the camera-space positions, vertex by vertex in order and in
// place. A vertex becomes the mean of itself and one position per face corner at which it sits:
// the midpoint of that face's two other corners. On a closed mesh this is the mean of the vertex
// and its edge neighbours. w is not touched.
void mesh_smooth_work_positions(MeshObject& object);
