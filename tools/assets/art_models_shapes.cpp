/*
 * Builds closed solids as triangles inside one mesh that the caller owns and every helper changes
 * in place. Each builder notes the face count on entry, sends its points through placement_apply
 * into shape_vertex, joins the returned indices with shape_face, and ends with shape_orient over
 * the faces it added. Several solids can therefore share a mesh without disturbing each other's
 * winding. Indices are 16 bits wide, so running out of room throws, and a builder stopped that way
 * leaves its partial solid behind.
 */
#include "tools/assets/art_models_shapes.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace {

// A triangle pair covering a quad a, b, c, d (in winding order) shows only the quad's own edges:
// the diagonal a-c stays hidden in both halves.
constexpr std::uint16_t kEdgesAB_BC = 0b110;
// Bit 2 stands for the edge a-b of a triangle, bit 1 for b-c and bit 0 for c-a. The second half is
// a, c, d, so its first edge is the diagonal and bit 2 stays clear.
constexpr std::uint16_t kEdgesCD_DA = 0b011;

void quad(TdsMesh& mesh, const std::string& material, std::uint16_t a, std::uint16_t b,
          std::uint16_t c, std::uint16_t d) {
  shape_face(mesh, material, a, b, c, kEdgesAB_BC);
  shape_face(mesh, material, a, c, d, kEdgesCD_DA);
}

// A value in -1 .. 1 from two integers and a seed, the same on every run (integer hash, no state).
double jitter(std::uint32_t seed, int i, int j) {
  // The casts to unsigned make the products wrap, which would be undefined for overflowing signed
  // integers.
  std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(i) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(j) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  // The low 16 bits run from 0 to 65535, so 0 gives exactly -1 and 65535 gives 65535 / 32767.5 - 1
  // = 1.
  return static_cast<double>(h & 0xFFFFu) / 32767.5 - 1.0;
}

std::uint16_t placed_vertex(TdsMesh& mesh, const Placement& place, Point3 p) {
  return shape_vertex(mesh, placement_apply(place, p));
}

// A flat cap over a loop of vertices, as a fan from a centre vertex.
void fan(TdsMesh& mesh, const std::string& material, std::uint16_t centre,
         const std::vector<std::uint16_t>& loop) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    // Only bit 1 is set, so the rim edge shows and the spokes to the centre stay hidden. The
    // modulo joins the last vertex to the first.
    shape_face(mesh, material, centre, loop[i], loop[(i + 1) % loop.size()], 0b010);
  }
}

}  // namespace

Point3 placement_apply(const Placement& place, Point3 p) {
  // Tilt has to come before turn, because the two rotations do not commute. With both at a quarter
  // turn, (0, 0, 1) tilts to (0, -1, 0) and then turns to (1, 0, 0); the origin is added last, so
  // it is not rotated.
  const double ct = std::cos(place.tilt), st = std::sin(place.tilt);
  const Point3 tilted{p.x, p.y * ct - p.z * st, p.y * st + p.z * ct};
  const double cr = std::cos(place.turn), sr = std::sin(place.turn);
  return {tilted.x * cr - tilted.y * sr + place.origin.x,
          tilted.x * sr + tilted.y * cr + place.origin.y, tilted.z + place.origin.z};
}

TdsMaterialGroup& shape_group(TdsMesh& mesh, const std::string& material) {
  for (TdsMaterialGroup& group : mesh.groups) {
    if (group.material == material) return group;
  }
  mesh.groups.push_back({material, {}});
  return mesh.groups.back();
}

std::uint16_t shape_vertex(TdsMesh& mesh, Point3 p) {
  // Checked before the append, so a refused vertex leaves the mesh unchanged. At most 65535
  // vertices fit, which keeps the highest index at 65534 and the count itself within 16 bits.
  if (mesh.vertices.size() >= std::numeric_limits<std::uint16_t>::max()) {
    throw std::length_error("too many vertices for one 3DS mesh: " + mesh.name);
  }
  mesh.vertices.push_back(
      {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  return static_cast<std::uint16_t>(mesh.vertices.size() - 1);
}

void shape_face(TdsMesh& mesh, const std::string& material, std::uint16_t a, std::uint16_t b,
                std::uint16_t c, std::uint16_t flags) {
  if (mesh.faces.size() >= std::numeric_limits<std::uint16_t>::max()) {
    throw std::length_error("too many faces for one 3DS mesh: " + mesh.name);
  }
  // The group records the index the face is about to get, so this must run before the push_back
  // below; afterwards the size would be one too high.
  shape_group(mesh, material).faces.push_back(static_cast<std::uint16_t>(mesh.faces.size()));
  mesh.faces.push_back({a, b, c, flags});
}

// The sum is independent of where the solid stands only if the faces form a closed surface. For
// the tetrahedron with corners at the origin and at 1 on each axis, the three faces through the
// origin add 0 and the sloping one adds 1, six times its volume of 1/6.
double shape_volume6(const TdsMesh& mesh, std::size_t first_face) {
  double volume6 = 0.0;
  for (std::size_t i = first_face; i < mesh.faces.size(); ++i) {
    const TdsPoint& a = mesh.vertices[mesh.faces[i].a];
    const TdsPoint& b = mesh.vertices[mesh.faces[i].b];
    const TdsPoint& c = mesh.vertices[mesh.faces[i].c];
    // a . (b x c): the tetrahedron each face spans with the origin, signed by its winding.
    volume6 += static_cast<double>(a.x) *
                   (static_cast<double>(b.y) * c.z - static_cast<double>(b.z) * c.y) +
               static_cast<double>(a.y) *
                   (static_cast<double>(b.z) * c.x - static_cast<double>(b.x) * c.z) +
               static_cast<double>(a.z) *
                   (static_cast<double>(b.x) * c.y - static_cast<double>(b.y) * c.x);
  }
  return volume6;
}

void shape_orient(TdsMesh& mesh, std::size_t first_face) {
  // One sign decides for the whole range, so it should hold a single solid with consistent
  // winding; with several, the largest volume would decide for all. An empty range or a zero
  // volume is left as it is.
  if (shape_volume6(mesh, first_face) >= 0.0) return;
  for (std::size_t i = first_face; i < mesh.faces.size(); ++i) {
    TdsFace& f = mesh.faces[i];
    // Swapping two corners reverses the winding while the face keeps its index, so the material
    // groups stay valid.
    std::swap(f.b, f.c);
    // Edge a-b (bit 2) became a-c, c-a (bit 0) became b-a: the two bits trade places.
    const std::uint16_t ab = (f.flags >> 2) & 1u, ca = f.flags & 1u;
    // For example 0b110, showing a-b and b-c, becomes 0b011: the new first edge a-c is the hidden
    // one, and c-b and b-a still show.
    f.flags = static_cast<std::uint16_t>((f.flags & 0b010) | (ca << 2) | ab);
  }
}

// A translation changes neither winding nor enclosed volume, so a shifted solid needs no new
// shape_orient. Faces from before `first_vertex` that use moved vertices would be stretched.
void shape_shift(TdsMesh& mesh, std::size_t first_vertex, Point3 offset) {
  for (std::size_t i = first_vertex; i < mesh.vertices.size(); ++i) {
    mesh.vertices[i].x = static_cast<float>(mesh.vertices[i].x + offset.x);
    mesh.vertices[i].y = static_cast<float>(mesh.vertices[i].y + offset.y);
    mesh.vertices[i].z = static_cast<float>(mesh.vertices[i].z + offset.z);
  }
}

// Neighbouring bands share their ring vertices, so the side has no seams even when roughened. A
// profile of pole, 11 rings and pole with 20 segments gives 2 + 220 = 222 vertices and 20 + 400 +
// 20 = 440 faces.
void shape_lathe(TdsMesh& mesh, const std::vector<ProfilePoint>& profile, int segments,
                 const Placement& place, double roughness, std::uint32_t seed) {
  if (profile.size() < 2 || segments < 3) throw std::invalid_argument("lathe too small");
  const std::size_t first_face = mesh.faces.size();
  // Each profile point becomes a pole (radius 0) or a ring of `segments` vertices.
  std::vector<std::vector<std::uint16_t>> rings;
  for (std::size_t k = 0; k < profile.size(); ++k) {
    const ProfilePoint& p = profile[k];
    std::vector<std::uint16_t> ring;
    // The comparison is exact: a tiny non-zero radius still makes a full ring, and at an end of
    // the profile that ring gets a cap.
    if (p.r == 0.0) {
      ring.push_back(placed_vertex(mesh, place, {0.0, 0.0, p.z}));
    } else {
      for (int s = 0; s < segments; ++s) {
        const double angle = 2.0 * std::numbers::pi * s / segments;
        // The factor depends only on the seed, the profile point and the segment, so the same
        // arguments give the same lumps. It scales the radius alone; the height stays as given.
        const double r = p.r * (1.0 + roughness * jitter(seed, static_cast<int>(k), s));
        ring.push_back(placed_vertex(mesh, place, {r * std::cos(angle), r * std::sin(angle), p.z}));
      }
    }
    rings.push_back(std::move(ring));
  }
  for (std::size_t k = 0; k + 1 < rings.size(); ++k) {
    const std::vector<std::uint16_t>& up = rings[k];
    const std::vector<std::uint16_t>& down = rings[k + 1];
    // The band takes its upper point's material, so the last point's material is never read.
    const std::string material = profile[k].material;
    for (int s = 0; s < segments; ++s) {
      const int t = (s + 1) % segments;
      // Seen from outside: up-left, down-left, down-right, up-right.
      if (up.size() == 1 && down.size() == 1) break;
      // At a pole one side of the quad shrinks to a point, so a single triangle is made in place
      // of a pair with one degenerate half.
      if (up.size() == 1) {
        shape_face(mesh, material, up[0], down[static_cast<std::size_t>(s)],
                   down[static_cast<std::size_t>(t)]);
      } else if (down.size() == 1) {
        shape_face(mesh, material, up[static_cast<std::size_t>(s)], down[0],
                   up[static_cast<std::size_t>(t)]);
      } else {
        quad(mesh, material, up[static_cast<std::size_t>(s)], down[static_cast<std::size_t>(s)],
             down[static_cast<std::size_t>(t)], up[static_cast<std::size_t>(t)]);
      }
    }
  }
  // Open ends get flat caps, wound like the side they close.
  if (rings.front().size() > 1) {
    // The cap reuses the ring's vertices and adds only this centre, so it closes the side without
    // a gap.
    const std::uint16_t centre = placed_vertex(mesh, place, {0.0, 0.0, profile.front().z});
    fan(mesh, profile.front().material, centre, rings.front());
  }
  if (rings.back().size() > 1) {
    const std::uint16_t centre = placed_vertex(mesh, place, {0.0, 0.0, profile.back().z});
    // The bottom is seen from below, where increasing angle runs clockwise; the reversed loop
    // keeps its winding consistent with the side.
    std::vector<std::uint16_t> loop(rings.back().rbegin(), rings.back().rend());
    fan(mesh, profile[profile.size() - 2].material, centre, loop);
  }
  shape_orient(mesh, first_face);
}

void shape_box(TdsMesh& mesh, const std::string& material, Point3 low, Point3 high,
               const Placement& place) {
  const std::size_t first_face = mesh.faces.size();
  std::uint16_t v[8];
  for (int i = 0; i < 8; ++i) {
    // Corner 5, binary 101, gets high x, low y and high z.
    v[i] = placed_vertex(
        mesh, place,
        {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z});
  }
  // Corner i has x from bit 0, y from bit 1, z from bit 2; each quad counter-clockwise outside.
  constexpr int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // If `low` and `high` are exchanged on one axis, the box comes out mirrored with all its faces
  // inward, and shape_orient below turns them back.
  for (const auto& q : kQuads) quad(mesh, material, v[q[0]], v[q[1]], v[q[2]], v[q[3]]);
  shape_orient(mesh, first_face);
}

void shape_prism(TdsMesh& mesh, const std::string& material, const std::vector<Point3>& outline,
                 double z0, double z1, const Placement& place) {
  if (outline.size() < 3) throw std::invalid_argument("prism outline too small");
  const std::size_t first_face = mesh.faces.size();
  Point3 centre;
  // The mean of the corners becomes the hub of both caps. It must see the whole outline, or the
  // fan's triangles would overlap and reach outside it. The z of the outline points is ignored.
  for (const Point3& p : outline) {
    centre.x += p.x / static_cast<double>(outline.size());
    centre.y += p.y / static_cast<double>(outline.size());
  }
  std::vector<std::uint16_t> bottom, top;
  for (const Point3& p : outline) bottom.push_back(placed_vertex(mesh, place, {p.x, p.y, z0}));
  for (const Point3& p : outline) top.push_back(placed_vertex(mesh, place, {p.x, p.y, z1}));
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    // Same corner order as a lathe band: up, down, down, up. A square outline gives 10 vertices
    // and 16 faces in all.
    quad(mesh, material, top[i], bottom[i], bottom[j], top[j]);
  }
  fan(mesh, material, placed_vertex(mesh, place, {centre.x, centre.y, z1}), top);
  fan(mesh, material, placed_vertex(mesh, place, {centre.x, centre.y, z0}),
      std::vector<std::uint16_t>(bottom.rbegin(), bottom.rend()));
  shape_orient(mesh, first_face);
}

void shape_holed_prism(TdsMesh& mesh, const std::string& material, const std::vector<Point3>& outer,
                       const std::vector<Point3>& inner, double z0, double z1,
                       const Placement& place) {
  // Corner i of one loop is joined to corner i of the other, hence the equal lengths. The loops
  // should also start in about the same direction, or the top and bottom quads twist across the
  // hole.
  if (outer.size() != inner.size() || outer.size() < 3) {
    throw std::invalid_argument("holed prism loops must match");
  }
  const std::size_t first_face = mesh.faces.size();
  const std::size_t n = outer.size();
  std::vector<std::uint16_t> ob, ot, ib, it;
  for (std::size_t i = 0; i < n; ++i) {
    ob.push_back(placed_vertex(mesh, place, {outer[i].x, outer[i].y, z0}));
    ot.push_back(placed_vertex(mesh, place, {outer[i].x, outer[i].y, z1}));
    ib.push_back(placed_vertex(mesh, place, {inner[i].x, inner[i].y, z0}));
    it.push_back(placed_vertex(mesh, place, {inner[i].x, inner[i].y, z1}));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    quad(mesh, material, ot[i], ob[i], ob[j], ot[j]);  // outer wall
    // Runs from j to i, opposite to the outer wall, because its outside is the hole.
    quad(mesh, material, it[j], ib[j], ib[i], it[i]);  // inner wall, facing the hole
    quad(mesh, material, it[i], ot[i], ot[j], it[j]);  // top
    quad(mesh, material, ib[j], ob[j], ob[i], ib[i]);  // bottom
  }
  shape_orient(mesh, first_face);
}

void shape_tube(TdsMesh& mesh, const std::string& material, int along, int around,
                const std::function<Point3(int, int)>& surface, const Placement& place) {
  // With only two rings, the one before and the one after would be the same, and the surface would
  // fold onto itself.
  if (along < 3 || around < 3) throw std::invalid_argument("tube too small");
  const std::size_t first_face = mesh.faces.size();
  const std::size_t first = mesh.vertices.size();
  for (int i = 0; i < along; ++i) {
    // Row by row, which is the layout the index formula below relies on.
    for (int j = 0; j < around; ++j) placed_vertex(mesh, place, surface(i, j));
  }
  const auto index = [&](int i, int j) {
    // With 4 rings of 3, index(4, 2) wraps to ring 0 and gives first + 2. The narrowing is
    // lossless, since shape_vertex has already refused anything larger.
    return static_cast<std::uint16_t>(first +
                                      static_cast<std::size_t>((i % along) * around + j % around));
  };
  for (int i = 0; i < along; ++i) {
    for (int j = 0; j < around; ++j) {
      quad(mesh, material, index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1));
    }
  }
  // Whether the quads face out depends on the directions in which `surface` runs, so the caller
  // may choose either and this settles it.
  shape_orient(mesh, first_face);
}

void shape_star(TdsMesh& mesh, const std::string& material, int points, double outer, double inner,
                double depth, const Placement& place) {
  if (points < 3) throw std::invalid_argument("star needs three points");
  const std::size_t first_face = mesh.faces.size();
  std::vector<std::uint16_t> rim;
  for (int k = 0; k < 2 * points; ++k) {
    // The quarter turn puts the first tip on +y. Five points give steps of 36 degrees: a tip at
    // 90, a notch at 126, the next tip at 162.
    const double angle = std::numbers::pi * k / points + std::numbers::pi / 2.0;
    const double r = (k % 2 == 0) ? outer : inner;
    rim.push_back(placed_vertex(mesh, place, {r * std::cos(angle), r * std::sin(angle), 0.0}));
  }
  const std::uint16_t front = placed_vertex(mesh, place, {0.0, 0.0, depth});
  const std::uint16_t back = placed_vertex(mesh, place, {0.0, 0.0, -depth});
  // Every edge shows: the rim and the ridges from the apexes are what gives the star its facets.
  for (std::size_t k = 0; k < rim.size(); ++k) {
    const std::uint16_t a = rim[k], b = rim[(k + 1) % rim.size()];
    shape_face(mesh, material, front, a, b);
    // The rim edge is reversed for the back, so both halves wind the same way around the solid.
    shape_face(mesh, material, back, b, a);
  }
  shape_orient(mesh, first_face);
}
