/*
 * Prepares a mesh for drawing: ties faces to their vertices and materials, derives normals, pivot
 * and bounding box, and smooths the view-space positions. Linking comes once the vertex list has
 * its final size, since faces then hold pointers into it. One normal routine serves both the
 * stored positions and the view-space ones, choosing its fields through member pointers. Smoothing
 * changes view positions only, so view normals computed before it describe the unsmoothed shape.
 */
#include "scene/mesh.h"

#include <array>
#include <cmath>

namespace {

using FaceIndices = std::array<std::int32_t, 3>;

// Box corners as (max x?, max y?, max z?) and faces, as the renderer's box test expects them.
constexpr std::array<std::array<bool, 3>, kBoundsVertices> kBoxCorners = {{
    {false, false, false},
    {false, true, false},
    {true, true, false},
    {true, false, false},
    {false, false, true},
    {false, true, true},
    {true, true, true},
    {true, false, true},
}};

// Two triangles per side, in the order low z, high z, low x, high x, high y, low y. Winding is not
// uniform: 0, 1, 2 and 0, 3, 2 on the low z side turn opposite ways, so a normal taken from these
// corners does not tell inside from outside.
constexpr std::array<FaceIndices, kBoundsFaces> kBoxFaces = {{
    {0, 1, 2}, {0, 3, 2}, {4, 7, 6}, {6, 5, 4}, {4, 0, 1}, {1, 5, 4},
    {7, 3, 6}, {6, 2, 3}, {6, 5, 1}, {1, 2, 6}, {0, 4, 7}, {7, 3, 0},
}};

bool face_indices_valid(const Face& face, std::size_t vertex_count) {
  for (const std::int32_t index : face.index) {
    if (index < 0 || static_cast<std::size_t>(index) >= vertex_count) return false;
  }
  return true;
}

// Reciprocal of the length, taken in double and stored in single precision; 0 for a zero length.
float inverse_length(Vec4 v) {
  const double squared = static_cast<double>(vector_dot(v, v));
  // The negated comparison also catches a NaN, which would pass a plain test for <= 0.
  if (!(squared > 0.0)) return 0.0f;
  return static_cast<float>(1.0 / std::sqrt(squared));
}

// Which fields one normal computation reads and writes; the reciprocal slots may be absent.
struct NormalFields {
  Vec4 Vertex::*position;
  Vec4 Vertex::*vertex_normal;
  float Vertex::*vertex_inverse;  // null: not stored
  Vec4 Face::*face_normal;
  float Face::*face_inverse;      // null: not stored
};

void set_xyz(Vec4& to, Vec4 from) {
  to.x = from.x;
  to.y = from.y;
  to.z = from.z;
}

void compute_normals(MeshObject& object, const NormalFields& fields) {
  std::vector<Vertex>& vertices = object.vertices;
  // Sums start from zero, as the face loop adds to whatever the vertex normal holds.
  for (Vertex& vertex : vertices) set_xyz(vertex.*fields.vertex_normal, Vec4{});

  for (Face& face : object.faces) {
    // These zeros are what a face with an invalid index gets, so no normal from an earlier call
    // survives on it.
    Vec4 unit{};
    float inverse = 0.0f;
    const bool valid = face_indices_valid(face, vertices.size());
    if (valid) {
      const Vec4 p = vertices[static_cast<std::size_t>(face.index[0])].*fields.position;
      const Vec4 q = vertices[static_cast<std::size_t>(face.index[1])].*fields.position;
      const Vec4 r = vertices[static_cast<std::size_t>(face.index[2])].*fields.position;
      const Vec4 n = vector_cross(vector_sub(q, p), vector_sub(r, p));
      inverse = inverse_length(n);
      // Scaling to unit length before summing makes each face count equally at a vertex, whatever
      // its area. A face with no area has inverse 0 and adds nothing.
      unit = vector_scale(n, inverse);
    }
    set_xyz(face.*fields.face_normal, unit);
    if (fields.face_inverse != nullptr) face.*fields.face_inverse = inverse;
    if (!valid) continue;
    for (const std::int32_t index : face.index) {
      Vec4& sum = vertices[static_cast<std::size_t>(index)].*fields.vertex_normal;
      set_xyz(sum, vector_add(sum, unit));
    }
  }

  for (Vertex& vertex : vertices) {
    Vec4& normal = vertex.*fields.vertex_normal;
    // The stored reciprocal belongs to the summed vector, not to the finished normal: faces (1, 0,
    // 0) and (0, 1, 0) sum to (1, 1, 0), giving 0.7071 and the normal (0.7071, 0.7071, 0). A
    // vertex without faces ends with both at zero.
    const float inverse = inverse_length(normal);
    set_xyz(normal, vector_scale(normal, inverse));
    if (fields.vertex_inverse != nullptr) vertex.*fields.vertex_inverse = inverse;
  }
}

}  // namespace

void mesh_link_faces(MeshObject& object) {
  // The screen records run parallel to the vertices, one for each. The work lists below only get
  // capacity; their contents are not touched.
  object.screen.assign(object.vertices.size(), VertexScreen{});
  object.face_work.order.reserve(object.faces.size());
  object.face_work.material_lit.reserve(object.faces.size());
  object.face_work.lights_lit.reserve(object.faces.size());
  object.face_work.vertices_lit.reserve(object.vertices.size());
  // Without vertices there is not even an index 0 to fall back on, so the faces are dropped.
  if (object.vertices.empty()) {
    object.faces.clear();
    return;
  }
  for (Face& face : object.faces) {
    for (int corner = 0; corner < 3; ++corner) {
      std::int32_t& index = face.index[corner];
      // The index is a reference, so the repair is kept in the face: with 8 vertices, an index of
      // 8 or -1 becomes 0. The pointer and the index therefore name the same vertex.
      if (index < 0 || static_cast<std::size_t>(index) >= object.vertices.size()) index = 0;
      // Points into the vector's storage; adding vertices later can move it, after which the faces
      // must be linked again.
      face.vertex[corner] = &object.vertices[static_cast<std::size_t>(index)];
    }
  }
}

void mesh_compute_normals(MeshObject& object) {
  compute_normals(object, {&Vertex::position, &Vertex::normal, &Vertex::normal_inverse_length,
                           &Face::normal, &Face::normal_inverse_length});
}

void mesh_compute_view_normals(MeshObject& object) {
  // No reciprocals are stored here, so those from mesh_compute_normals stay in place.
  compute_normals(object,
                  {&Vertex::view_position, &Vertex::view_normal, nullptr, &Face::view_normal,
                   nullptr});
}

void mesh_compute_pivot(MeshObject& object) {
  // An empty mesh keeps its pivot and avoids a division by zero.
  if (object.vertices.empty()) return;
  double x = 0.0, y = 0.0, z = 0.0;
  for (const Vertex& vertex : object.vertices) {
    x += vertex.position.x;
    y += vertex.position.y;
    z += vertex.position.z;
  }
  // The pivot is the mean of the vertices, not the middle of their extent: x values 0, 0 and 9
  // give 3, not 4.5.
  const double count = static_cast<double>(static_cast<float>(object.vertices.size()));
  object.pivot.x = static_cast<float>(x / count);
  object.pivot.y = static_cast<float>(y / count);
  object.pivot.z = static_cast<float>(z / count);
}

void mesh_build_bounds(MeshObject& object) {
  Vec4 low{}, high{};
  if (!object.vertices.empty()) {
    // Starting from a real vertex keeps the origin out of the box when the mesh lies away from it.
    // Without vertices both corners stay at the origin.
    low = high = object.vertices[0].position;
    for (const Vertex& vertex : object.vertices) {
      const Vec4& p = vertex.position;
      if (p.x < low.x) low.x = p.x;
      if (p.y < low.y) low.y = p.y;
      if (p.z < low.z) low.z = p.z;
      if (p.x > high.x) high.x = p.x;
      if (p.y > high.y) high.y = p.y;
      if (p.z > high.z) high.z = p.z;
    }
  }
  // Moves each side by kBoundsMargin, so a flat mesh gets a box 2 * kBoundsMargin thick.
  low = Vec4{low.x - kBoundsMargin, low.y - kBoundsMargin, low.z - kBoundsMargin, 0.0f};
  high = Vec4{high.x + kBoundsMargin, high.y + kBoundsMargin, high.z + kBoundsMargin, 0.0f};

  std::unique_ptr<MeshObject> box = object_create();
  box->vertices.resize(kBoundsVertices);
  for (int i = 0; i < kBoundsVertices; ++i) {
    const std::array<bool, 3>& corner = kBoxCorners[static_cast<std::size_t>(i)];
    box->vertices[static_cast<std::size_t>(i)].position =
        Vec4{corner[0] ? high.x : low.x, corner[1] ? high.y : low.y, corner[2] ? high.z : low.z,
             0.0f};
  }
  box->faces.assign(kBoundsFaces, face_create());
  for (int i = 0; i < kBoundsFaces; ++i) {
    box->faces[static_cast<std::size_t>(i)].index = kBoxFaces[static_cast<std::size_t>(i)];
  }
  // Vertices and faces are both complete at this point, as linking needs. Handing over the box
  // afterwards moves only its owner, so the vertex pointers remain good.
  mesh_link_faces(*box);
  object.bounds = std::move(box);
}

void scene_bind_materials(Scene& scene, MeshObject& object) {
  for (Face& face : object.faces) {
    const std::string_view wanted = name_text(face.material_name);
    for (const std::unique_ptr<Material>& material : scene.materials) {
      // The search runs on after a match, so the last of several materials with the same name
      // wins. Without a match the face keeps the pointer it had. The scene goes on owning the
      // material, which must outlive the face's use of it.
      if (name_equal(material->name, wanted)) face.material = material.get();
    }
  }
}

void mesh_smooth_work_positions(MeshObject& object) {
  std::vector<Vertex>& vertices = object.vertices;
  // Each pass scans all faces for each vertex, so the cost grows with passes * vertices * faces. A
  // count of 0 or less changes nothing.
  for (std::int32_t pass = 0; pass < object.smoothing_passes; ++pass) {
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      // Positions are replaced in place, so later vertices in a pass already see the smoothed
      // positions of earlier ones and the result depends on vertex order.
      Vec4 sum = vertices[i].view_position;
      int contributions = 0;
      for (const Face& face : object.faces) {
        if (!face_indices_valid(face, vertices.size())) continue;
        for (int corner = 0; corner < 3; ++corner) {
          if (static_cast<std::size_t>(face.index[corner]) != i) continue;
          const Vec4& next = vertices[static_cast<std::size_t>(face.index[(corner + 1) % 3])]
                                 .view_position;
          const Vec4& other = vertices[static_cast<std::size_t>(face.index[(corner + 2) % 3])]
                                  .view_position;
          // Each face corner at this vertex contributes the midpoint of the opposite edge. A
          // vertex at x = 0 in one face with corners at 4 and 8 gets (0 + 6) / 2 = 3.
          sum = vector_add(sum, vector_scale(vector_add(next, other), 0.5f));
          ++contributions;
        }
      }
      // The 1 stands for the vertex's own position, so a vertex in no valid face is divided by 1
      // and stays where it is.
      const float divisor = static_cast<float>(1 + contributions);
      set_xyz(vertices[i].view_position,
              Vec4{sum.x / divisor, sum.y / divisor, sum.z / divisor, 0.0f});
    }
  }
}
