// Closed solids from which our 3D scenes are modelled, added to a 3DS mesh in file axes (z up).
// Every shape is a closed surface whose faces are wound counter-clockwise seen from outside (the
// enclosed volume comes out positive), and every face belongs to the material group it names, so
// a mesh built from shapes has no face without a material.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/assets/tds_writer.h"

struct Point3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

// Where a shape stands: modelled about the origin, it is turned by `tilt` radians about the x axis,
// then by `turn` about the z axis, then moved to `origin`.
struct Placement {
  Point3 origin;
  double turn = 0.0;
  double tilt = 0.0;
};

// One point of a lathe profile: radius from the axis and height, walked from the top of the solid
// down its outside to the bottom; the band below the point takes its material.
struct ProfilePoint {
  double r = 0.0, z = 0.0;
  const char* material = "";
};

// A surface of revolution about the placement's z axis, `segments` around. A profile that starts
// or ends at radius 0 closes there in a single pole vertex; one that does not is capped flat.
// `roughness` scales every ring vertex's radius by a factor in 1 +- roughness drawn from `seed`
// (0 keeps it smooth).
void shape_lathe(TdsMesh& mesh, const std::vector<ProfilePoint>& profile, int segments,
                 const Placement& place, double roughness = 0.0, std::uint32_t seed = 0);

// An axis-aligned box from `low` to `high`, then placed.
void shape_box(TdsMesh& mesh, const std::string& material, Point3 low, Point3 high,
               const Placement& place = {});

// A flat outline in the xy plane (star-shaped about its first point's mean, counter-clockwise),
// extruded from z0 to z1, then placed.
void shape_prism(TdsMesh& mesh, const std::string& material, const std::vector<Point3>& outline,
                 double z0, double z1, const Placement& place = {});

// A plate with a hole: two loops of the same length in the xy plane, the outer one around the
// inner one, both counter-clockwise, extruded from z0 to z1, then placed.
void shape_holed_prism(TdsMesh& mesh, const std::string& material, const std::vector<Point3>& outer,
                       const std::vector<Point3>& inner, double z0, double z1,
                       const Placement& place = {});

// A closed tube: `along` rings of `around` vertices, ring i vertex j at surface(i, j); both indices
// wrap, so the surface has to close on itself in both directions (a torus, a knot).
void shape_tube(TdsMesh& mesh, const std::string& material, int along, int around,
                const std::function<Point3(int, int)>& surface, const Placement& place = {});

// A puffy star: `points` tips at radius `outer` and notches at `inner` in the xy plane, raised to
// a front apex at +depth and a back apex at -depth, then placed.
void shape_star(TdsMesh& mesh, const std::string& material, int points, double outer, double inner,
                double depth, const Placement& place = {});

// The material group of that name, created empty at the end when the mesh has none yet.
TdsMaterialGroup& shape_group(TdsMesh& mesh, const std::string& material);

// Appends a vertex; returns its index. Throws std::length_error past what a mesh can index.
std::uint16_t shape_vertex(TdsMesh& mesh, Point3 p);

// Appends a face in the named group.
void shape_face(TdsMesh& mesh, const std::string& material, std::uint16_t a, std::uint16_t b,
                std::uint16_t c, std::uint16_t flags = TdsFace::kAllEdges);

// Turns every face from `first_face` on so that the solid they close encloses positive volume:
// the shapes are built with one consistent winding and flipped as a whole if it came out inward.
void shape_orient(TdsMesh& mesh, std::size_t first_face);

// Six times the volume enclosed by the faces from `first_face` on (positive when they face out).
double shape_volume6(const TdsMesh& mesh, std::size_t first_face = 0);

// Moves every vertex from `first_vertex` on by `offset`.
void shape_shift(TdsMesh& mesh, std::size_t first_vertex, Point3 offset);

Point3 placement_apply(const Placement& place, Point3 p);
