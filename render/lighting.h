// Lighting of faces and vertices in camera space by the scene's spot and omni lights, with the
// scene's ambient light; colours are blue, green and red bytes saturating at 0 and 255.
#pragma once

#include <span>

#include "scene/scene.h"

// The unit direction from `second` toward `first` and the reciprocal of their distance. Two
// coinciding points have no direction: both come out 0, so a light there contributes nothing.
struct LightDirection {
  Vec4 direction;          // x, y, z; w is 0
  float inverse_distance;  // 1 / |first - second|
};
LightDirection compute_light_direction(const Vec4& first, const Vec4& second);

// How much a spot light lights a surface of camera-space normal n: 1 within the hotspot angle,
// falling linearly to 0 at the falloff angle. The angle is 90 times n . view_direction clamped to
// 0..1, not a true angle; distance plays no part.
float spot_factor(const SpotLight& light, const Vec4& normal);

// How much an omni light lights a surface of normal n at point q: the Lambert term, clamped to
// 0..1, times range / distance, which is not clamped.
float omni_factor(const OmniLight& light, const Vec4& normal, const Vec4& point);

// The vertex's lit_colour (blue, green, red; fourth byte kept) from its view_normal and
// view_position: the ambient plus every light's own colour.
void light_vertex(const Scene& scene, Vertex& vertex);

// The face's lit_colour (fourth byte kept) from its view_normal at the centre of its corners: the
// material's colour for every light, then the ambient added. The face must have a material.
void light_face_material(const Scene& scene, Face& face);

// As light_face_material, with each light's own colour.
void light_face_lights(const Scene& scene, Face& face);

// The same three routines over many faces or vertices at once: each result is the one the single
// routine gives, bit for bit (the same operations in the same order, eight points side by side in
// two vectors of four where the processor has AVX2). Faces must have a material for the first.
void light_faces_material(const Scene& scene, std::span<Face* const> faces);
void light_faces_lights(const Scene& scene, std::span<Face* const> faces);
void light_vertices(const Scene& scene, std::span<Vertex* const> vertices);
