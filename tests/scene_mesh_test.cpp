// Mesh preparation: face linking (and what it does with damaged indices), normals, pivot, the
// bounding box, binding materials by name, and the smoothing of camera-space positions.
#include "scene/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

using Indices = std::array<std::int32_t, 3>;

// Exercises the steps that turn raw vertex and face lists into a mesh ready for use, on small
// shapes with results worked out by hand and on random ones checked by their properties. A mesh
// built here has only positions and indices; mesh_link_faces must run before code that follows the
// face pointers, which is why prepare joins it with the normals. Pivot and bounds need positions
// alone. View normals and smoothing work on view_position, which the tests fill in themselves, and
// must leave the model-space data unchanged.
std::unique_ptr<MeshObject> make_mesh(const std::vector<Vec4>& positions,
                                      const std::vector<Indices>& faces) {
  std::unique_ptr<MeshObject> object = object_create();
  object->vertices.resize(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) object->vertices[i].position = positions[i];
  for (const Indices& indices : faces) {
    Face face = face_create();
    face.index = indices;
    object->faces.push_back(face);
  }
  return object;
}

void expect_vec(Vec4 actual, Vec4 expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Linking comes first because it sets the corner pointers and replaces bad indices, so the normals
// are computed from corners that exist.
void prepare(MeshObject& object) {
  mesh_link_faces(object);
  mesh_compute_normals(object);
}

TEST(MeshLink, PointersFollowTheIndices) {
  auto object = make_mesh({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}},
                          {{0, 1, 2}, {3, 2, 1}});
  mesh_link_faces(*object);
  for (const Face& face : object->faces) {
    for (int k = 0; k < 3; ++k) {
      // The pointers address elements inside the object's own vector, so resizing vertices after
      // linking would leave them dangling until the faces are linked again.
      EXPECT_EQ(face.vertex[k], &object->vertices[static_cast<std::size_t>(face.index[k])]);
    }
  }
}

// A damaged file can name vertices that do not exist: such a corner is moved to vertex 0, so the
// renderer never follows a pointer or an index out of the list; valid corners are kept.
TEST(MeshLink, IndicesOutsideTheVertexListBecomeVertexZero) {
  // With three vertices, index 3 is the first one out of range; -1 and 65535 cover the far ends.
  // The index is rewritten along with the pointer, so the two stay in step.
  auto object = make_mesh({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
                          {{0, 1, 3}, {-1, 2, 1}, {2, 65535, 1}});
  mesh_link_faces(*object);
  EXPECT_EQ(object->faces[0].index, (Indices{0, 1, 0}));
  EXPECT_EQ(object->faces[1].index, (Indices{0, 2, 1}));
  EXPECT_EQ(object->faces[2].index, (Indices{2, 0, 1}));
  for (const Face& face : object->faces) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(face.vertex[k], &object->vertices[static_cast<std::size_t>(face.index[k])]);
    }
  }
  // Moving a corner can leave a face without area, here {0, 1, 0}, and the normals have to cope
  // with that.
  mesh_compute_normals(*object);
  EXPECT_EQ(object->faces[0].normal_inverse_length, 0.0f);  // two corners now coincide
}

// Without a vertex 0 there is nothing to move the corners to, so the faces themselves have to go.
TEST(MeshLink, FacesWithoutAnyVertexAreDropped) {
  auto object = make_mesh({}, {{0, 1, 2}, {3, 4, 5}});
  mesh_link_faces(*object);
  EXPECT_TRUE(object->faces.empty());
}

// normal_inverse_length on a face is the reciprocal of the raw cross product's length, not of the
// unit normal's. With q at x = 2 the product is (0, 0, 2), hence 0.5. On a vertex it refers to the
// sum of the unit face normals, which is 1 for a single face.
TEST(MeshNormals, SingleFace) {
  struct Case {
    Vec4 q;
    float inverse;
  };
  for (const Case& c : {Case{{1, 0, 0, 0}, 1.0f}, Case{{2, 0, 0, 0}, 0.5f}}) {
    auto object = make_mesh({{0, 0, 0, 0}, c.q, {0, 1, 0, 0}}, {{0, 1, 2}});
    prepare(*object);
    const Face& face = object->faces[0];
    expect_vec(face.normal, {0, 0, 1, 0}, 0.0f);
    EXPECT_EQ(face.normal_inverse_length, c.inverse);
    for (const Vertex& vertex : object->vertices) {
      expect_vec(vertex.normal, {0, 0, 1, 0}, 0.0f);
      EXPECT_EQ(vertex.normal_inverse_length, 1.0f);
    }
  }
}

// Every face adds its unit normal once per corner, whatever its size: the edge vertices get the
// mean direction of the two faces.
TEST(MeshNormals, RightAngledFacesSharingAnEdge) {
  // The first face has five times the area of the second. Weighted by area the shared vertices
  // would lean towards (0, 1, 5); with unit normals the sum is (0, 1, 1), of length root 2, so
  // both components and the reciprocal are about 0.7071.
  auto object = make_mesh({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 1, 0}},
                          {{0, 1, 2}, {0, 3, 1}});
  prepare(*object);
  const Vec4 p{0, 0, 1, 0};
  const Vec4 q{0, 1, 0, 0};
  expect_vec(object->faces[0].normal, p, 0.0f);
  expect_vec(object->faces[1].normal, q, 0.0f);
  const float root_half = 1.0f / std::sqrt(2.0f);
  for (int v : {0, 1}) {
    expect_vec(object->vertices[static_cast<std::size_t>(v)].normal,
               {0, root_half, root_half, 0}, 1e-7f);
    EXPECT_NEAR(object->vertices[static_cast<std::size_t>(v)].normal_inverse_length, root_half,
                1e-7f);
  }
  expect_vec(object->vertices[2].normal, p, 0.0f);
  expect_vec(object->vertices[3].normal, q, 0.0f);
}

// Over random meshes: face normals are unit, perpendicular to both edges, their reciprocal the
// inverse of the cross product's length; vertex normals are unit or, where they cancel, zero.
TEST(MeshNormals, UnitAndPerpendicularOverRandomMeshes) {
  // The fixed seed makes a failing mesh come back on the next run.
  std::mt19937 random(99);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  for (int round = 0; round < 20; ++round) {
    std::vector<Vec4> positions(30);
    for (Vec4& p : positions) p = {coordinate(random), coordinate(random), coordinate(random), 0};
    std::uniform_int_distribution<std::int32_t> pick(0, 29);
    std::vector<Indices> faces(60);
    // The three picks are independent, so a face may name the same vertex twice; such faces have
    // no area and exercise the zero branch below.
    for (Indices& f : faces) f = {pick(random), pick(random), pick(random)};
    auto object = make_mesh(positions, faces);
    prepare(*object);
    for (const Face& face : object->faces) {
      const Vec4 e1 = vector_sub(face.vertex[1]->position, face.vertex[0]->position);
      const Vec4 e2 = vector_sub(face.vertex[2]->position, face.vertex[0]->position);
      const Vec4 n = vector_cross(e1, e2);
      // Worked out in double so that the reference length adds little rounding of its own.
      const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
      if (length == 0.0) {
        EXPECT_EQ(face.normal_inverse_length, 0.0f);
        expect_vec(face.normal, {0, 0, 0, 0}, 0.0f);
        // The checks below divide by edge lengths, which may be zero for a face like this.
        continue;
      }
      EXPECT_NEAR(vector_dot(face.normal, face.normal), 1.0f, 1e-5f);
      // Dividing by the edge's length turns the dot product into the cosine of the angle, so one
      // tolerance serves short and long edges alike.
      EXPECT_NEAR(vector_dot(face.normal, e1) / std::sqrt(vector_dot(e1, e1)), 0.0f, 1e-4f);
      EXPECT_NEAR(vector_dot(face.normal, e2) / std::sqrt(vector_dot(e2, e2)), 0.0f, 1e-4f);
      EXPECT_NEAR(face.normal_inverse_length * length, 1.0, 1e-5);
    }
    for (const Vertex& vertex : object->vertices) {
      EXPECT_TRUE(std::isfinite(vertex.normal_inverse_length));
      const float squared = vector_dot(vertex.normal, vertex.normal);
      // A zero reciprocal marks a vertex without a normal, either because no face uses it or
      // because its face normals cancel; the normal must then be zero too.
      if (vertex.normal_inverse_length == 0.0f) {
        EXPECT_EQ(squared, 0.0f);
      } else {
        EXPECT_NEAR(squared, 1.0f, 1e-5f);
      }
    }
  }
}

// No area, no faces or cancelling faces give a zero normal and a zero reciprocal, never NaN.
TEST(MeshNormals, ZeroLengthNormalsAreZero) {
  // Face 0 has its corners on one line, vertex 3 belongs to no face, and the last two faces are
  // the same triangle wound both ways, so their normals (0, 0, 1) and (0, 0, -1) cancel at
  // vertices 4 to 6.
  auto object = make_mesh({{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, {9, 9, 9, 0},
                           {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
                          {{0, 1, 2}, {4, 5, 6}, {4, 6, 5}});
  prepare(*object);
  EXPECT_EQ(object->faces[0].normal_inverse_length, 0.0f);
  expect_vec(object->faces[0].normal, {0, 0, 0, 0}, 0.0f);
  for (int v : {0, 1, 2, 3, 4, 5, 6}) {
    const Vertex& vertex = object->vertices[static_cast<std::size_t>(v)];
    EXPECT_EQ(vertex.normal_inverse_length, 0.0f) << v;
    expect_vec(vertex.normal, {0, 0, 0, 0}, 0.0f);
  }
}

TEST(MeshNormals, ViewNormalsComeFromViewPositionsOnly) {
  auto object = make_mesh({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}, {{0, 1, 2}});
  prepare(*object);
  // These positions swap the y and x directions of the model triangle, so the view normal points
  // the opposite way from the model normal, and reading the wrong set of positions would show.
  const Vec4 views[] = {{0, 0, 5, 0}, {0, 3, 5, 0}, {3, 0, 5, 0}};
  for (int v = 0; v < 3; ++v) object->vertices[static_cast<std::size_t>(v)].view_position = views[v];
  mesh_compute_view_normals(*object);
  expect_vec(object->faces[0].view_normal, {0, 0, -1, 0}, 0.0f);
  for (const Vertex& vertex : object->vertices) {
    expect_vec(vertex.view_normal, {0, 0, -1, 0}, 0.0f);
    expect_vec(vertex.normal, {0, 0, 1, 0}, 0.0f);
  }
  expect_vec(object->faces[0].normal, {0, 0, 1, 0}, 0.0f);
  // The view triangle's cross product has length 9, so a reciprocal overwritten by the view pass
  // would read 1/9 here.
  EXPECT_EQ(object->faces[0].normal_inverse_length, 1.0f);
}

TEST(MeshPivot, MeanOfTheVertices) {
  auto object = make_mesh({{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 4, 0, 0}}, {});
  // w takes no part in the mean, and this value shows that it is left alone.
  object->pivot.w = 3.0f;
  mesh_compute_pivot(*object);
  EXPECT_FLOAT_EQ(object->pivot.x, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(object->pivot.y, 4.0f / 3.0f);
  EXPECT_EQ(object->pivot.z, 0.0f);
  EXPECT_EQ(object->pivot.w, 3.0f);

  auto empty = make_mesh({}, {});
  // With no vertices there is no mean to take; the pivot set earlier stays instead of becoming a
  // division by zero.
  object_set_pivot(*empty, 1, 2, 3);
  mesh_compute_pivot(*empty);
  expect_vec(empty->pivot, {1, 2, 3, 0}, 0.0f);
}

// Bits 0, 1 and 2 of i give x, y and z. Counting down puts (1, 1, 1) first and the origin last, so
// a bounds search that assumed the first vertex to be the smallest would fail.
std::vector<Vec4> unit_cube_corners() {
  std::vector<Vec4> corners;
  for (int i = 7; i >= 0; --i) {
    corners.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), 0});
  }
  return corners;
}

TEST(MeshBounds, UnitCubeGivesTheEnlargedBox) {
  auto object = make_mesh(unit_cube_corners(), {});
  mesh_build_bounds(*object);
  ASSERT_NE(object->bounds, nullptr);
  const MeshObject& box = *object->bounds;
  ASSERT_EQ(box.vertices.size(), 8u);
  ASSERT_EQ(box.faces.size(), 12u);
  // Each side is moved out by 0.2. The corner order is fixed: 0 is the minimum and 6 the maximum,
  // while 1 and 7 are another opposite pair, (min, max, min) and (max, min, max).
  expect_vec(box.vertices[0].position, {-0.2f, -0.2f, -0.2f, 0}, 1e-7f);
  expect_vec(box.vertices[6].position, {1.2f, 1.2f, 1.2f, 0}, 1e-7f);
  expect_vec(box.vertices[1].position, {-0.2f, 1.2f, -0.2f, 0}, 1e-7f);
  expect_vec(box.vertices[7].position, {1.2f, -0.2f, 1.2f, 0}, 1e-7f);
  for (const Face& face : box.faces) {
    EXPECT_EQ(face.material, nullptr);
    for (int k = 0; k < 3; ++k) {
      // The box is a mesh of its own, so its faces must point into its vertices and not into those
      // of the object it encloses.
      EXPECT_EQ(face.vertex[k], &box.vertices[static_cast<std::size_t>(face.index[k])]);
    }
  }
}

// Each box face lies on one side of the box, and the twelve cover all six sides twice.
TEST(MeshBounds, FacesTileTheSixSides) {
  auto object = make_mesh({{-1, 2, 3, 0}, {4, -5, 9, 0}, {0, 0, -7, 0}}, {});
  mesh_build_bounds(*object);
  const MeshObject& box = *object->bounds;
  // Identifies a side by its axis and its coordinate on that axis. A multiset keeps repeats, so
  // the two triangles of a side can be counted.
  std::multiset<std::pair<int, float>> sides;
  for (const Face& face : box.faces) {
    std::set<std::pair<int, float>> shared;
    for (int axis = 0; axis < 3; ++axis) {
      const auto coordinate = [axis](const Vertex* v) {
        return axis == 0 ? v->position.x : axis == 1 ? v->position.y : v->position.z;
      };
      const float c = coordinate(face.vertex[0]);
      // Exact equality is enough because corners on the same side carry the identical coordinate
      // value.
      if (coordinate(face.vertex[1]) == c && coordinate(face.vertex[2]) == c) {
        shared.insert({axis, c});
      }
    }
    // Stops the test before begin() is dereferenced on an empty set. More than one entry would
    // mean a triangle that is flat along two axes, with no area.
    ASSERT_EQ(shared.size(), 1u);
    sides.insert(*shared.begin());
  }
  using Side = std::pair<int, float>;
  const std::set<Side> distinct(sides.begin(), sides.end());
  // Two triangles on each of six sides account for the twelve faces, so no side is left open or
  // covered three times.
  for (const Side& side : distinct) EXPECT_EQ(sides.count(side), 2u);
  EXPECT_EQ(sides.size(), 12u);
  EXPECT_EQ(distinct.size(), 6u);
  expect_vec(box.vertices[0].position, {-1.2f, -5.2f, -7.2f, 0}, 1e-6f);
  expect_vec(box.vertices[6].position, {4.2f, 2.2f, 9.2f, 0}, 1e-6f);
}

// With no vertices the box starts as a point at the origin, and the margin alone gives it its
// size.
TEST(MeshBounds, EmptyObjectGetsABoxAroundTheOrigin) {
  auto object = make_mesh({}, {});
  mesh_build_bounds(*object);
  ASSERT_NE(object->bounds, nullptr);
  expect_vec(object->bounds->vertices[0].position, {-0.2f, -0.2f, -0.2f, 0}, 0.0f);
  expect_vec(object->bounds->vertices[6].position, {0.2f, 0.2f, 0.2f, 0}, 0.0f);
}

TEST(MeshMaterials, LastOfTheSameNameWinsAndUnmatchedFacesKeepTheirs) {
  std::unique_ptr<Scene> scene = scene_create();
  scene_add_material(*scene, "Red");
  // This reference is used after another material has been added. That works because the scene's
  // list holds pointers, so growing it does not move the materials.
  Material& first_blue = scene_add_material(*scene, "Blue");
  Material& second_blue = scene_add_material(*scene, "Blue");
  Material& red = *scene->materials[0];
  auto object = make_mesh({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}},
                          {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
  name_copy(object->faces[0].material_name, "Blue");
  name_copy(object->faces[1].material_name, "Red");
  name_copy(object->faces[2].material_name, "Green");
  // No material is called Green, so the pointer set here must survive; binding does not reset
  // faces it cannot match.
  object->faces[2].material = &first_blue;
  // faces[3] has no material name
  scene_bind_materials(*scene, *object);
  EXPECT_EQ(object->faces[0].material, &second_blue);
  EXPECT_EQ(object->faces[1].material, &red);
  EXPECT_EQ(object->faces[2].material, &first_blue);
  EXPECT_EQ(object->faces[3].material, nullptr);
}

TEST(MeshPreparation, PreparingTwiceGivesTheSameResultAndANewBox) {
  auto object = make_mesh({{0, 0, 0, 0}, {3, 0, 1, 0}, {0, 2, 0, 0}, {1, 1, 5, 0}},
                          {{0, 1, 2}, {0, 2, 3}, {1, 3, 2}});
  // Pivot and bounds follow the same order on both runs; only linking before normals matters for
  // the result.
  const auto run = [&] {
    mesh_link_faces(*object);
    mesh_compute_normals(*object);
    mesh_compute_pivot(*object);
    mesh_build_bounds(*object);
  };
  run();
  // These are copies, since the second run writes its normals into the same vertices and faces.
  const std::vector<Vertex> vertices = object->vertices;
  const std::vector<Face> faces = object->faces;
  const Vec4 pivot = object->pivot;
  const MeshObject* first_box = object->bounds.get();
  // Copied out before the second run, which may free the first box; first_box must not be
  // dereferenced after that.
  const Vec4 corner = first_box->vertices[6].position;
  run();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    expect_vec(object->vertices[i].normal, vertices[i].normal, 0.0f);
    EXPECT_EQ(object->vertices[i].normal_inverse_length, vertices[i].normal_inverse_length);
  }
  for (std::size_t i = 0; i < faces.size(); ++i) {
    expect_vec(object->faces[i].normal, faces[i].normal, 0.0f);
  }
  expect_vec(object->pivot, pivot, 0.0f);
  expect_vec(object->bounds->vertices[6].position, corner, 0.0f);
  EXPECT_EQ(object->bounds->faces[0].vertex[0], &object->bounds->vertices[0]);
}

// A closed tetrahedron: each vertex sits on three faces, whose other-corner midpoints add up to
// its three neighbours. In place, so the second vertex already sees the first one moved.
TEST(MeshSmoothing, MeanOfTheNeighboursInPlace) {
  // The w values 5 to 8 are markers that smoothing has to carry through unchanged.
  const std::vector<Vec4> positions = {{0, 0, 0, 5}, {4, 0, 0, 6}, {0, 4, 0, 7}, {0, 0, 4, 8}};
  auto object = make_mesh(positions, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
  mesh_link_faces(*object);
  for (std::size_t i = 0; i < 4; ++i) object->vertices[i].view_position = positions[i];

  mesh_smooth_work_positions(*object);  // no passes set: nothing moves
  for (std::size_t i = 0; i < 4; ++i) expect_vec(object->vertices[i].view_position, positions[i], 0);

  object_set_smoothing_passes(*object, 1);
  mesh_smooth_work_positions(*object);
  // The midpoints opposite v0 add up to v1 + v2 + v3 = (4, 4, 4). Adding v0 and dividing by its
  // three faces plus one gives (1, 1, 1).
  const Vec4 v0{1, 1, 1, 0};  // (v0 + v1 + v2 + v3) / 4
  // Uses the new v0, not the old one: (4, 0, 0) + (1, 1, 1) + (0, 4, 0) + (0, 0, 4) is (5, 5, 5),
  // a quarter of which is 1.25 per axis. Smoothing from a copy of the old positions would give 1.
  const Vec4 v1 = vector_scale(vector_add(vector_add(positions[1], v0),
                                          vector_add(positions[2], positions[3])), 0.25f);
  expect_vec(object->vertices[0].view_position, v0, 1e-6f);
  expect_vec(object->vertices[1].view_position, v1, 1e-6f);
  EXPECT_EQ(object->vertices[0].view_position.w, 5.0f);
  EXPECT_EQ(object->vertices[3].view_position.w, 8.0f);
  // Only the view positions move; the model position is the source for later frames and must not
  // drift.
  expect_vec(object->vertices[0].position, positions[0], 0.0f);
}

TEST(MeshSmoothing, OpenTriangleAndIsolatedVertex) {
  auto object = make_mesh({{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 6, 0, 0}, {9, 9, 9, 0}}, {{0, 1, 2}});
  mesh_link_faces(*object);
  // Smoothing reads and writes view_position, so it has to be filled before the call.
  for (Vertex& v : object->vertices) v.view_position = v.position;
  object_set_smoothing_passes(*object, 1);
  mesh_smooth_work_positions(*object);
  // Vertex 0 has one face, whose other corners have the midpoint (3, 3, 0). Added to its own (0,
  // 0, 0) and divided by one face plus one, that gives (1.5, 1.5, 0).
  expect_vec(object->vertices[0].view_position, {1.5f, 1.5f, 0, 0}, 1e-6f);
  // A vertex without faces has nothing to be averaged with and stays exactly where it was.
  expect_vec(object->vertices[3].view_position, {9, 9, 9, 0}, 0.0f);
}

}  // namespace
