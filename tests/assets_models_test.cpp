// Our 3DS writer and the six scenes modelled with it: what an independent reader sees in the
// files, the solids' shape, and what each scene's motion asks of its model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "driver/scene3d.h"
#include "driver/scene_sky.h"
#include "image/library.h"
#include "scene/keyframe.h"
#include "scene/tds.h"
#include "tests/assets_models_assimp.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tools/assets/art_models.h"
#include "tools/assets/art_models_shapes.h"
#include "tools/assets/tds_writer.h"

namespace {

struct Model {
  const char* member;
  TdsFile (*make)();
};
constexpr Model kModels[] = {{"skyb.3ds", model_sky},      {"hda.3ds", model_house},
                             {"depth.3ds", model_depth},   {"stars.3ds", model_stars},
                             {"normal.3ds", model_normal}, {"torus.3ds", model_torus}};

int distinct_positions(const TdsMesh& mesh) {
  std::set<std::tuple<float, float, float>> seen;
  for (const TdsFace& f : mesh.faces) {
    for (const std::uint16_t i : {f.a, f.b, f.c}) {
      seen.insert({mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z});
    }
  }
  return static_cast<int>(seen.size());
}

double distance(TdsPoint a, TdsPoint b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                   (a.z - b.z) * (a.z - b.z));
}

TdsPoint mean_of(const TdsMesh& mesh) {
  double x = 0, y = 0, z = 0;
  for (const TdsPoint& v : mesh.vertices) {
    x += v.x;
    y += v.y;
    z += v.z;
  }
  const double n = static_cast<double>(mesh.vertices.size());
  return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

}  // namespace

TEST(ModelFiles, AreTheSixLibraryMembersInOrder) {
  const std::vector<LibraryMember> members = model_members();
  ASSERT_EQ(members.size(), std::size(kModels));
  for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i].name, kModels[i].member);
}

// assimp reads the very bytes that go into the library and must find every object with its
// faces, positions and materials, every camera and every light that the model holds.
TEST(ModelFiles, AssimpFindsWhatWeWrote) {
  const std::vector<LibraryMember> members = model_members();
  for (std::size_t m = 0; m < members.size(); ++m) {
    SCOPED_TRACE(members[m].name);
    const TdsFile model = kModels[m].make();
    const AssimpView view = assimp_view(write_temp_file(members[m].name, members[m].data));
    ASSERT_EQ(view.objects.size(), model.meshes.size()) << view.log;
    EXPECT_EQ(view.cameras, static_cast<int>(model.cameras.size()));
    EXPECT_EQ(view.lights, static_cast<int>(model.lights.size()));
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
      const TdsMesh& mesh = model.meshes[i];
      const AssimpObject& seen = view.objects[i];
      EXPECT_EQ(seen.name, mesh.name);
      EXPECT_EQ(seen.faces, static_cast<int>(mesh.faces.size())) << mesh.name;
      EXPECT_EQ(seen.positions, distinct_positions(mesh)) << mesh.name;
      std::map<std::string, int> groups;
      for (const TdsMaterialGroup& g : mesh.groups)
        groups[g.material] += static_cast<int>(g.faces.size());
      EXPECT_EQ(seen.faces_by_material, groups) << mesh.name;
    }
  }
}

// Closed, and wound outward: every edge is met once in each direction, and the volume enclosed
// comes out positive. A hole, a flipped face or a solid turned inside out fails one of the two.
TEST(ModelFiles, EveryMeshIsAClosedSolidFacingOut) {
  for (const Model& m : kModels) {
    for (const TdsMesh& mesh : m.make().meshes) {
      SCOPED_TRACE(std::string(m.member) + " " + mesh.name);
      std::map<std::pair<int, int>, int> edges;
      for (const TdsFace& f : mesh.faces) {
        ++edges[{f.a, f.b}];
        ++edges[{f.b, f.c}];
        ++edges[{f.c, f.a}];
      }
      int bad = 0;
      for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1) ++bad;
      }
      EXPECT_EQ(bad, 0) << "edges not met exactly once each way";
      EXPECT_GT(shape_volume6(mesh), 0.0);
    }
  }
}

// The renderer stops at a face without a material, and has no texture for our materials: every
// face is in exactly one group of a material the file defines, lit flat in its own colour.
TEST(ModelFiles, EveryFaceHasOneDrawableMaterial) {
  for (const Model& m : kModels) {
    const TdsFile file = m.make();
    std::set<std::string> names;
    for (const TdsMaterial& material : file.materials) {
      SCOPED_TRACE(std::string(m.member) + " " + material.name);
      EXPECT_EQ(material.shading, TdsShading::kMetal);
      EXPECT_TRUE(material.texture.empty());
      EXPECT_FALSE(material.wire);
      names.insert(material.name);
    }
    for (const TdsMesh& mesh : file.meshes) {
      SCOPED_TRACE(std::string(m.member) + " " + mesh.name);
      std::vector<int> groups_of(mesh.faces.size(), 0);
      for (const TdsMaterialGroup& g : mesh.groups) {
        EXPECT_EQ(names.count(g.material), 1u) << g.material;
        for (const std::uint16_t face : g.faces) ++groups_of[face];
      }
      EXPECT_EQ(std::count(groups_of.begin(), groups_of.end(), 1),
                static_cast<std::ptrdiff_t>(mesh.faces.size()));
    }
  }
}

TEST(ModelFiles, EverySceneHasLightsAndACameraLookingAtSomething) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.member);
    const TdsFile file = m.make();
    ASSERT_FALSE(file.cameras.empty());
    EXPECT_FALSE(file.lights.empty()) << "faces lit only by the lights: none would be black";
    for (const TdsCamera& camera : file.cameras) {
      // The view's up axis is built from the vertical: a camera looking straight down has none.
      const double horizontal =
          std::hypot(camera.target.x - camera.position.x, camera.target.y - camera.position.y);
      EXPECT_GT(horizontal, 1.0) << camera.name;
    }
  }
}

// The sky model turns about the vertex mean: it has to lie on the vertical axis of the island.
TEST(ModelFiles, SkyIslandTurnsAboutItsOwnMiddle) {
  const TdsFile file = model_sky();
  ASSERT_GE(file.meshes.size(), 1u);
  const TdsPoint mean = mean_of(file.meshes[0]);
  EXPECT_NEAR(mean.x, 0.0, 1e-3);
  EXPECT_NEAR(mean.y, 0.0, 1e-3);
}

// The house scene circles camera and light 300 units around the vertical axis, 200 to 400 up:
// nothing may stand in their way.
TEST(ModelFiles, HouseSceneStaysInsideTheCircleOfItsCamera) {
  const TdsFile file = model_house();
  ASSERT_FALSE(file.lights.empty());
  EXPECT_FALSE(file.lights[0].spot) << "the scene moves its first omni light";
  for (const TdsMesh& mesh : file.meshes) {
    for (const TdsPoint& v : mesh.vertices) {
      EXPECT_LT(std::hypot(v.x, v.y), 290.0f) << mesh.name;
      EXPECT_LT(v.z, 200.0f) << mesh.name;
    }
  }
}

// The depth scene flies its camera along a fixed path through the middle of the scene; every
// object keeps clear of the path for the first 30 s of scene time.
TEST(ModelFiles, DepthObjectsKeepClearOfTheCameraPath) {
  const TdsFile file = model_depth();
  ASSERT_GE(file.meshes.size(), 3u);
  ASSERT_FALSE(file.lights.empty());
  for (const TdsMesh& mesh : file.meshes) {
    const TdsPoint centre = mean_of(mesh);
    double reach = 0.0;
    for (const TdsPoint& v : mesh.vertices) reach = std::max(reach, distance(v, centre));
    double nearest = 1e9;
    for (double u = 0.0; u < 6.0; u += 0.002) {
      // The scene's camera position, turned back from scene axes into the file's.
      const TdsPoint eye{static_cast<float>(200 * std::sin(2.3 * u)),
                         static_cast<float>(-220 * std::cos(3.2 * u)),
                         static_cast<float>(160 * std::sin(1.5 * u))};
      nearest = std::min(nearest, distance(eye, centre) - reach);
    }
    EXPECT_GT(nearest, 20.0) << mesh.name;
  }
}

// Every object and the camera move along tracks that the scene wraps at the end of the range: a
// track of two keys does not move, and a loop must end where it starts.
TEST(ModelFiles, StarTracksLoopOverTheFrameRange) {
  const TdsFile file = model_stars();
  ASSERT_GT(file.end_frame, 0u);
  ASSERT_EQ(file.cameras.size(), 1u);
  std::set<std::pair<TdsNode::Kind, std::string>> tracked;
  for (const TdsNode& node : file.nodes) {
    SCOPED_TRACE(node.name);
    tracked.insert({node.kind, node.name});
    if (node.keys.size() == 1) continue;  // standing still
    ASSERT_GE(node.keys.size(), 3u);
    EXPECT_EQ(node.keys.front().frame, file.start_frame);
    EXPECT_EQ(node.keys.back().frame, file.end_frame);
    EXPECT_EQ(distance(node.keys.front().value, node.keys.back().value), 0.0);
    for (std::size_t k = 1; k < node.keys.size(); ++k)
      EXPECT_GT(node.keys[k].frame, node.keys[k - 1].frame);
  }
  for (const TdsMesh& mesh : file.meshes)
    EXPECT_EQ(tracked.count({TdsNode::Kind::kObject, mesh.name}), 1u);
  EXPECT_EQ(tracked.count({TdsNode::Kind::kCamera, file.cameras[0].name}), 1u);
  EXPECT_EQ(tracked.count({TdsNode::Kind::kTarget, file.cameras[0].name}), 1u);
}

// The stars scene plays its tracks as the engine evaluates them: no star may fly into the camera.
TEST(ModelFiles, StarsKeepClearOfTheCamera) {
  const std::vector<LibraryMember> members = model_members();
  const std::string path = write_temp_file("stars.3ds", members[3].data).string();
  const std::unique_ptr<Scene> scene = scene_create();
  const ProgramOutcome outcome =
      run_until_exit([&] { exit_on_failure(scene_load_from_file(*scene, path.c_str())); });
  ASSERT_EQ(outcome.status, std::nullopt) << outcome.output;
  ASSERT_NE(scene->camera, nullptr);
  for (const auto& object : scene->objects) {
    float reach = 0.0f;
    for (const Vertex& v : object->vertices) {
      reach = std::max(reach, std::sqrt(vector_dot(vector_sub(v.position, object->pivot),
                                                   vector_sub(v.position, object->pivot))));
    }
    float nearest = 1e9f;
    for (int frame = scene->frame_range.start; frame <= scene->frame_range.end; ++frame) {
      const Vec4 eye = track_evaluate(scene->camera->tracks[kTrackPosition], frame);
      const Vec4 at = track_evaluate(object->tracks[kTrackPosition], frame);
      const Vec4 d = vector_sub(eye, at);
      nearest = std::min(nearest, std::sqrt(vector_dot(d, d)) - reach);
    }
    EXPECT_GT(nearest, 40.0f) << name_text(object->name);
  }
}

// The pulsating scene scales vertex 20 i + j + 2 as ring i, column j about the origin.
TEST(ModelFiles, NormalSphereIsTwoPolesAndElevenRingsOfTwenty) {
  const TdsFile file = model_normal();
  ASSERT_EQ(file.meshes.size(), 1u);
  const TdsMesh& ball = file.meshes[0];
  ASSERT_GE(ball.vertices.size(), 222u);
  EXPECT_EQ(std::hypot(ball.vertices[0].x, ball.vertices[0].y), 0.0f);
  EXPECT_EQ(std::hypot(ball.vertices[1].x, ball.vertices[1].y), 0.0f);
  EXPECT_GT(ball.vertices[0].z, 0.0f);
  EXPECT_LT(ball.vertices[1].z, 0.0f);
  for (int i = 0; i < 11; ++i) {
    const TdsPoint& first = ball.vertices[static_cast<std::size_t>(20 * i + 2)];
    for (int j = 0; j < 20; ++j) {
      const TdsPoint& v = ball.vertices[static_cast<std::size_t>(20 * i + j + 2)];
      EXPECT_NEAR(v.z, first.z, 1e-3) << "ring " << i << " column " << j;
      EXPECT_NEAR(std::hypot(v.x, v.y), std::hypot(first.x, first.y), 1e-3);
    }
    if (i > 0) {
      EXPECT_LT(first.z, ball.vertices[static_cast<std::size_t>(20 * i - 18)].z) << "ring " << i;
    }
  }
  const TdsPoint mean = mean_of(ball);
  EXPECT_NEAR(distance(mean, {}), 0.0, 1e-3);
}

// The three tori turn about their common centre in every direction: they never touch if each
// lies in its own shell of distances from that centre.
TEST(ModelFiles, ToriNestInSeparateShells) {
  const TdsFile file = model_torus();
  ASSERT_GE(file.meshes.size(), 3u);
  std::vector<std::pair<double, double>> shells;
  for (const TdsMesh& mesh : file.meshes) {
    EXPECT_NEAR(distance(mean_of(mesh), {}), 0.0, 1e-2) << mesh.name;
    double low = 1e9, high = 0;
    for (const TdsPoint& v : mesh.vertices) {
      low = std::min(low, distance(v, {}));
      high = std::max(high, distance(v, {}));
    }
    shells.push_back({low, high});
  }
  std::sort(shells.begin(), shells.end());
  for (std::size_t i = 1; i < shells.size(); ++i) EXPECT_LT(shells[i - 1].second, shells[i].first);
}

TEST(TdsWriter, RefusesWhatTheFormatCannotHold) {
  const auto mesh = [] {
    TdsMesh m;
    m.name = "m";
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2}};
    return m;
  };
  struct Case {
    const char* what;
    TdsFile file;
  };
  std::vector<Case> cases;
  {
    TdsFile f;
    f.meshes = {mesh()};
    f.meshes[0].name = "sixteen_letters_";
    cases.push_back({"long mesh name", f});
  }
  {
    TdsFile f;
    f.materials = {{std::string("a\0b", 3)}};
    cases.push_back({"name with a zero", f});
  }
  {
    TdsFile f;
    f.meshes = {mesh()};
    f.meshes[0].faces[0].c = 3;
    cases.push_back({"face past the vertices", f});
  }
  {
    TdsFile f;
    f.meshes = {mesh()};
    f.meshes[0].groups = {{"x", {1}}};
    cases.push_back({"group past the faces", f});
  }
  {
    TdsFile f;
    f.meshes = {mesh()};
    f.meshes[0].mapping = {{0, 0}};
    cases.push_back({"mapping short of the vertices", f});
  }
  {
    TdsFile f;
    f.meshes = {mesh()};
    f.meshes[0].vertices.resize(65536);
    cases.push_back({"too many vertices", f});
  }
  for (const Case& c : cases) EXPECT_THROW(tds_write(c.file), std::invalid_argument) << c.what;

  TdsFile fine;
  fine.meshes = {mesh()};
  fine.meshes[0].name = "fifteen_letters";
  EXPECT_NO_THROW(tds_write(fine));
}

namespace {

// The lowest and highest height of the faces of one material in a mesh.
std::pair<float, float> material_heights(const TdsMesh& mesh, const std::string& material) {
  float low = 1e9f, high = -1e9f;
  for (const TdsMaterialGroup& group : mesh.groups) {
    if (group.material != material) continue;
    for (const std::uint16_t f : group.faces) {
      for (const std::uint16_t i : {mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c}) {
        low = std::min(low, mesh.vertices[i].z);
        high = std::max(high, mesh.vertices[i].z);
      }
    }
  }
  return {low, high};
}

}  // namespace

// A wall or a beam reaching into the roof lies a few units under its slope near the eaves, and
// the depth interpolation lets it through there: they stay under the roof's underside.
TEST(ModelFiles, HouseWallsAndBeamsStayUnderTheRoof) {
  const TdsFile file = model_house();
  const auto house = std::find_if(file.meshes.begin(), file.meshes.end(),
                                  [](const TdsMesh& m) { return m.name == "house"; });
  ASSERT_NE(house, file.meshes.end());
  const float roof_low = material_heights(*house, "roof").first;
  for (const char* part : {"wall", "timber", "window", "door"}) {
    const auto [low, high] = material_heights(*house, part);
    ASSERT_LE(low, high) << part << " has no faces";
    EXPECT_LT(high, roof_low) << part;
  }
}

// The sky scene's fog takes what lies beyond depth 400: drawn as the demo draws it from the
// generated library, a good part of the island lies beyond (its far side and the rocks behind)
// while most of it, the near side, stays clear. The scene runs from 64 s to 85.3 s of music.
TEST(ModelFiles, SkyFogTakesTheIslandsFarSideThroughItsScene) {
  const std::string file = std::string(DIMSK_DATA_DIR) + "/auto";
  std::unique_ptr<Scene> sky;
  const ProgramOutcome loaded = run_until_exit([&] {
    DataLibrary library;
    exit_on_failure(library_open(library, file.c_str()));
    sky = scene_sky_load(library);
  });
  ASSERT_FALSE(loaded.status) << loaded.output;
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  for (const double seconds : {64.5, 67.0, 70.0, 72.0, 74.67, 77.0, 80.0, 83.0, 85.0}) {
    SCOPED_TRACE(seconds);
    depth->fill(kDepthEmpty);
    DepthExtent extent;
    scene3d_draw(sky.get(), sky_move, static_cast<float>(0.2 * (seconds - 64.0)), *frame, *depth,
                 extent);
    const auto drawn = std::count_if(depth->begin(), depth->end(),
                                     [](std::int32_t z) { return z != kDepthEmpty; });
    const auto fogged = std::count_if(depth->begin(), depth->end(), [](std::int32_t z) {
      return z != kDepthEmpty && z > kSkyFogDepth;
    });
    ASSERT_GT(drawn, kFramePixels / 20);
    EXPECT_GE(fogged, drawn * 15 / 100);
    EXPECT_LE(fogged, drawn / 2);
  }
}
