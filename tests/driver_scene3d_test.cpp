// The 3D parts of the scenes over pictures and of the finale: cameras, lights and objects moved
// from the scene time, the keyframe frame, the pulsating sphere's shape, and what gets drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"
#include "driver/scenes.h"
#include "scene/keyframe.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "video/line.h"

namespace {

constexpr float kNear = 1e-3f;  // the records keep floats of formulas evaluated in double

// Pictures that leave the frame alone wherever the 2D layers could touch it: black strips add
// nothing, the caption and credit pages are their key colour throughout.
class Scene3d : public ::testing::Test {
 protected:
  void SetUp() override {
    Pictures& p = demo->pictures;
    Pixel32 ground = pixel_rgb(20, 40, 60);
    for (std::vector<Pixel32>* background :
         {&p.skyb, &p.hda, &p.esso, &p.bar, &p.sinobj, &p.huset}) {
      background->assign(kFramePixels, ground);
      ground += pixel_rgb(10, 10, 10);
    }
    p.scroll1.assign(32 * 2096, 0);
    p.scroll2.assign(64 * 1024, 0);
    p.scroll3.assign(64 * 1024, 0);
    p.name.assign(266 * 66, pixel_rgb(64, 0, 0));
    p.credits.assign(3 * 42 * 640, pixel_rgb(0, 255, 0));
    p.kina.assign(48 * 750, 0);
    demo->depth.fill(kDepthEmpty);  // as start-up leaves it
  }

  std::unique_ptr<Demo> demo = std::make_unique<Demo>();
};

void expect_vec(const Vec4& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, kNear) << what;
  EXPECT_NEAR(v.y, y, kNear) << what;
  EXPECT_NEAR(v.z, z, kNear) << what;
}

MeshObject& add_object(Scene& scene) {
  scene.objects.push_back(object_create());
  return *scene.objects.back();
}

// ---- Motion ---------------------------------------------------------------------------------

TEST_F(Scene3d, HouseCameraAndLightCircleWhileTargetXZAndLightHeightKeepTheirLoadedValues) {
  struct Case {
    float t;
    float x, y, z;  // camera; the light shares x and z
  };
  const Case cases[] = {
      {0.0f, 300.0f, -400.0f, 0.0f},
      {0.75f, 219.506661f, -399.407250f, 204.491628f},
      {2.5f, -240.343085f, -304.640566f, 179.541643f},
  };
  demo->scenes.house = scene_create();
  Scene& house = *demo->scenes.house;
  scene_add_camera(house, "eye", 10, 20, 30, 5, 6, 7, 256);
  scene_add_omni_light(house, "lamp", 1, 2, 3, 255, 255, 255, 1000.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    scene_house_frame(*demo, c.t);
    expect_vec(house.camera->position, c.x, c.y, c.z, "camera");
    expect_vec(house.camera->target, 5.0f, -150.0f, 7.0f, "target");
    expect_vec(house.omni_lights[0]->position, c.x, 2.0f, c.z, "light");
  }
}

TEST_F(Scene3d, DepthCameraSwingsTheLightRidesAtTheEyeAndTheObjectsSpin) {
  struct Case {
    float t;
    Vec4 eye;
    Vec4 spin[3];
  };
  const Case cases[] = {
      {0.0f, {0.0f, 0.0f, 220.0f, 0.0f}, {{}, {}, {}}},
      {0.75f,
       {197.626831f, -144.362815f, -162.226617f, 0.0f},
       {{0.375f, 0.975f, 0.9f, 0.0f}, {0.9f, 0.825f, 1.125f, 0.0f}, {1.2f, 0.75f, 1.425f, 0.0f}}},
      {2.5f,
       {-101.655815f, 91.449811f, -32.010007f, 0.0f},
       {{1.25f, 3.25f, 3.0f, 0.0f}, {3.0f, 2.75f, 3.75f, 0.0f}, {4.0f, 2.5f, 4.75f, 0.0f}}},
  };
  demo->scenes.depth = scene_create();
  Scene& scene = *demo->scenes.depth;
  scene_add_camera(scene, "eye", 0, 0, -300, 0, 0, 0, 256);
  scene.camera->position.w = 7.0f;  // the light takes the whole vector, w too
  scene_add_omni_light(scene, "lamp", 500, 500, 500, 255, 255, 255, 1000.0f);
  for (int i = 0; i < 3; ++i) add_object(scene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    scene_depth_frame(*demo, c.t);
    expect_vec(scene.camera->position, c.eye.x, c.eye.y, c.eye.z, "camera");
    const Vec4& light = scene.omni_lights[0]->position;
    EXPECT_EQ(light.x, scene.camera->position.x);
    EXPECT_EQ(light.y, scene.camera->position.y);
    EXPECT_EQ(light.z, scene.camera->position.z);
    EXPECT_EQ(light.w, 7.0f);
    for (int i = 0; i < 3; ++i) {
      expect_vec(scene.objects[i]->rotation, c.spin[i].x, c.spin[i].y, c.spin[i].z, "object");
    }
  }
}

TEST_F(Scene3d, SkyTurnsItsFirstObjectOnlyAndToriStayAtTheOriginTurningOnTheirWaves) {
  demo->scenes.sky = scene_create();
  Scene& sky = *demo->scenes.sky;
  scene_add_camera(sky, "eye", 0, 0, -300, 0, 0, 0, 256);
  add_object(sky);
  object_set_rotation(add_object(sky), 0.1f, 0.2f, 0.3f);
  scene_sky_frame(*demo, 1.75f);
  expect_vec(sky.objects[0]->rotation, 0.0f, 1.75f, 0.0f, "turning object");
  expect_vec(sky.objects[1]->rotation, 0.1f, 0.2f, 0.3f, "second object");

  struct Case {
    float t;
    Vec4 spin[3];
  };
  const Case cases[] = {
      {0.0f, {{0.3f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.3f, 0.0f}, {0.0f, 0.0f, 0.3f, 0.0f}}},
      {0.75f,
       {{0.219507f, 0.075f, 0.0f, 0.0f},
        {0.0f, -0.3f, 0.279152f, 0.0f},
        {0.0f, 0.2025f, 0.168350f, 0.0f}}},
      {2.5f,
       {{-0.240343f, 0.25f, 0.0f, 0.0f},
        {0.0f, -1.0f, 0.094597f, 0.0f},
        {0.0f, 0.675f, -0.298239f, 0.0f}}},
  };
  demo->scenes.torus = scene_create();
  Scene& tori = *demo->scenes.torus;
  scene_add_camera(tori, "eye", 0, 0, -300, 0, 0, 0, 256);
  for (int i = 0; i < 4; ++i) object_set_translation(add_object(tori), 5.0f, 6.0f, 7.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    scene_torus_frame(*demo, c.t);
    for (int i = 0; i < 3; ++i) {
      expect_vec(tori.objects[i]->rotation, c.spin[i].x, c.spin[i].y, c.spin[i].z, "rotation");
      expect_vec(tori.objects[i]->translation, 0.0f, 0.0f, 0.0f, "translation");
    }
    expect_vec(tori.objects[3]->translation, 5.0f, 6.0f, 7.0f, "fourth object");
  }
}

// Keys at frames 0, 10, 20, 30 on a straight line: the spline runs through them evenly.
Track straight_track(float scale, float offset) {
  Track track;
  for (int i = 0; i < 4; ++i) {
    TrackKey key;
    key.frame = static_cast<std::int16_t>(10 * i);
    key.value = Vec4{scale * 10.0f * i + offset, offset, -scale * 10.0f * i, 0.0f};
    track.keys.push_back(key);
  }
  track_compute_tangents(track);
  return track;
}

TEST_F(Scene3d, StarsPlayTheirKeyframesAtEightyFramesPerUnitWrappedByTheRange) {
  struct Case {
    float t;
    std::int32_t frame;  // trunc(80 t), then wrapped modulo the end frame 40
  };
  const Case cases[] = {{0.0f, 0}, {0.0624f, 4}, {0.25f, 20}, {0.75f, 20}, {0.5f, 0}};
  demo->scenes.stars = scene_create();
  Scene& stars = *demo->scenes.stars;
  stars.frame_range = FrameRange{0, 40, 1};
  scene_add_camera(stars, "first", 0, 0, -300, 0, 0, 0, 256);
  scene_add_camera(stars, "last", 0, 0, -300, 0, 0, 0, 256);
  stars.camera->tracks[kTrackPosition] = straight_track(1.0f, 100.0f);
  stars.camera->tracks[kTrackTarget] = straight_track(-2.0f, 0.0f);
  for (int i = 0; i < 2; ++i) {
    MeshObject& star = add_object(stars);
    star.tracks[kTrackPosition] = straight_track(static_cast<float>(i + 1), 0.0f);
    object_set_pivot(star, 1.0f, 2.0f, 3.0f);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    scene_stars_frame(*demo, c.t);
    ASSERT_EQ(stars.frame, c.frame);
    const float f = static_cast<float>(c.frame);
    expect_vec(stars.camera->position, f + 100.0f, 100.0f, -f, "camera");
    expect_vec(stars.camera->target, -2.0f * f, 0.0f, 2.0f * f, "target");
    expect_vec(stars.cameras[0]->position, 0.0f, 0.0f, -300.0f, "camera not current");
    for (int i = 0; i < 2; ++i) {
      const float s = static_cast<float>(i + 1);
      expect_vec(stars.objects[i]->translation, s * f - 1.0f, -2.0f, -s * f - 3.0f, "object");
    }
  }
}

// ---- The pulsating sphere -------------------------------------------------------------------

constexpr int kRestVertices = 224;  // the poles, 11 rings of 20 and two vertices more

// Rest vertex k at (10 + k, -(20 + k), 30 - k), except vertex 100 at the origin. The drawn
// object starts from other positions, so a vertex that keeps its place is told from one copied.
void build_sphere(Scene& scene) {
  scene_add_camera(scene, "eye", 0, 0, -2000, 0, 0, 0, 256);
  MeshObject& drawn = add_object(scene);
  MeshObject& rest = add_object(scene);
  drawn.vertices.resize(kRestVertices);
  rest.vertices.resize(kRestVertices);
  for (int k = 0; k < kRestVertices; ++k) {
    const float f = static_cast<float>(k);
    rest.vertices[k].position = k == 100 ? Vec4{} : Vec4{10.0f + f, -(20.0f + f), 30.0f - f, 0.0f};
    drawn.vertices[k].position = Vec4{-f, 5.0f, f, 0.0f};
  }
  rest.flags &= static_cast<std::uint8_t>(~kObjectVisible);
}

TEST_F(Scene3d, SphereRingsSwellOnThreeWavesFromTheRestShapeWhileThePolesStay) {
  demo->scenes.normals = scene_create();
  Scene& scene = *demo->scenes.normals;
  build_sphere(scene);
  struct Case {
    int k;  // ring (k - 2) / 20, column (k - 2) % 20
    float x, y, z;
  };
  const Case cases[] = {
      {2, 14.872666f, -18.337908f, 37.424475f},      // ring 0, column 0
      {21, 38.421055f, -52.023967f, 12.029296f},     // ring 0, column 19
      {137, 105.514229f, -157.277934f, -69.188141f}, // ring 6, column 15
      {221, 317.671198f, -305.799413f, -266.586970f},  // ring 10, column 19
      {100, 0.0f, 0.0f, 0.0f},                       // at the origin whatever the waves
  };
  // A second frame at the same time must give the same shape: the waves scale the rest shape,
  // never the shape of the frame before.
  scene_normals_frame(*demo, 1.3f);
  scene_normals_frame(*demo, 0.5f);
  scene_normals_frame(*demo, 0.5f);
  const MeshObject& drawn = *scene.objects[0];
  const MeshObject& rest = *scene.objects[1];
  for (const Case& c : cases) {
    expect_vec(drawn.vertices[c.k].position, c.x, c.y, c.z, "deformed vertex");
  }
  for (int k : {0, 1, 222, 223}) {
    const float f = static_cast<float>(k);
    expect_vec(drawn.vertices[k].position, -f, 5.0f, f, "vertex outside the rings");
  }
  for (int k = 0; k < kRestVertices; ++k) {
    const float f = static_cast<float>(k);
    const Vec4 p = k == 100 ? Vec4{} : Vec4{10.0f + f, -(20.0f + f), 30.0f - f, 0.0f};
    ASSERT_EQ(rest.vertices[k].position.x, p.x) << k;
    ASSERT_EQ(rest.vertices[k].position.y, p.y) << k;
    ASSERT_EQ(rest.vertices[k].position.z, p.z) << k;
  }
  expect_vec(drawn.rotation, 0.5f, 0.6f, 0.2f, "rotation");
}

TEST_F(Scene3d, SphereNormalsFollowTheDeformedShapeAndAShortRestShapeDeformsWhatItHas) {
  std::unique_ptr<Scene> scene = scene_create();
  MeshObject& drawn = add_object(*scene);
  MeshObject& rest = add_object(*scene);
  // One triangle over vertices 2, 3, 4 (ring 0, columns 0 to 2); the rest shape ends there.
  drawn.vertices.resize(30);
  rest.vertices.resize(5);
  for (MeshObject* object : {&drawn, &rest}) {
    object->vertices[2].position = Vec4{0.0f, 0.0f, 10.0f, 0.0f};
    object->vertices[3].position = Vec4{10.0f, 0.0f, 10.0f, 0.0f};
    object->vertices[4].position = Vec4{0.0f, 10.0f, 10.0f, 0.0f};
  }
  drawn.vertices[25].position = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
  Face face = face_create();
  face.index = {2, 3, 4};
  drawn.faces.push_back(face);

  normals_move(*scene, 0.0f);
  expect_vec(drawn.vertices[25].position, 1.0f, 1.0f, 1.0f, "beyond the rest shape");
  // At t = 0 the x and z waves are sin(0.5i) and sin(0.7i), 0 on ring 0, so the corners keep
  // x and z and the triangle stays in the plane z = 10: its unit normal is along z, whatever the
  // y scale 1 + 0.4 cos(0.6j) gives column 2.
  const float y4 = static_cast<float>(10.0 * (1.0 + 0.4 * std::cos(0.6 * 2)));
  expect_vec(drawn.vertices[4].position, 0.0f, y4, 10.0f, "corner");
  const Vec4& n = drawn.faces[0].normal;
  EXPECT_NEAR(std::fabs(n.z), 1.0f, kNear);
  EXPECT_NEAR(n.x, 0.0f, kNear);
  EXPECT_NEAR(n.y, 0.0f, kNear);
  EXPECT_NEAR(drawn.faces[0].normal_inverse_length, 1.0f / (10.0f * y4), 1e-6f);
}

TEST_F(Scene3d, FramesOfScenesWithoutObjectsCamerasOrLightsLeaveThemAlone) {
  demo->scenes.sky = scene_create();
  demo->scenes.house = scene_create();
  demo->scenes.depth = scene_create();
  demo->scenes.stars = scene_create();
  demo->scenes.normals = scene_create();
  demo->scenes.torus = scene_create();
  add_object(*demo->scenes.normals);  // a sphere without its rest shape is turned, not deformed
  for (auto frame : {scene_sky_frame, scene_house_frame, scene_depth_frame, scene_stars_frame,
                     scene_normals_frame, scene_torus_frame}) {
    frame(*demo, 0.5f);
  }
  expect_vec(demo->scenes.normals->objects[0]->rotation, 0.5f, 0.6f, 0.2f, "sphere");
}

}  // namespace

// ---- Normal lines ---------------------------------------------------------------------------

TEST(NormalLines, RunFromTheFaceCentreAgainstTheNormalProjectedAndDepthTested) {
  MeshObject sphere;
  sphere.vertices.resize(6);
  const Vec4 corners[6] = {{-10.0f, 0.0f, 100.0f, 0.0f}, {20.0f, 0.0f, 100.0f, 0.0f},
                           {5.0f, 30.0f, 100.0f, 0.0f},  {-5.0f, 0.0f, 0.0f, 0.0f},
                           {5.0f, 0.0f, 0.0f, 0.0f},     {0.0f, 5.0f, 0.0f, 0.0f}};
  for (int k = 0; k < 6; ++k) sphere.vertices[k].view_position = corners[k];
  Face face = face_create();
  face.index = {0, 1, 2};
  face.view_normal = Vec4{0.6f, 0.0f, 0.8f, 0.0f};
  sphere.faces.push_back(face);
  face.index = {3, 4, 5};  // in the eye's plane: no projection
  sphere.faces.push_back(face);
  face.index = {0, 1, 7};  // names a vertex the object lacks
  sphere.faces.push_back(face);

  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  frame->fill(pixel_rgb(1, 2, 3));
  depth->fill(kDepthEmpty);
  (*depth)[230 * kFrameWidth + 300] = 50;  // nearer than the line there
  DepthExtent extent;
  normal_lines_draw(sphere, 256.0f, *frame, *depth, extent);

  // Centre (5, 10, 100) at (332.8, 225.6), depth 100; tip (-19, 10, 68) at (248.47, 237.65),
  // depth 68: the ends truncate to (332, 225) and (248, 237).
  auto want_frame = std::make_unique<FrameBuffer>();
  auto want_depth = std::make_unique<DepthBuffer>();
  want_frame->fill(pixel_rgb(1, 2, 3));
  want_depth->fill(kDepthEmpty);
  (*want_depth)[230 * kFrameWidth + 300] = 50;
  const std::int64_t steps = draw_line_depth(332, 225, 100, 248, 237, 68, pixel_rgb(255, 255, 0),
                                             *want_frame, *want_depth);
  ASSERT_EQ(steps, 85);
  EXPECT_TRUE(*frame == *want_frame);
  EXPECT_TRUE(*depth == *want_depth);
  EXPECT_EQ((*frame)[225 * kFrameWidth + 332], pixel_rgb(255, 255, 0));
  EXPECT_EQ((*frame)[237 * kFrameWidth + 248], pixel_rgb(255, 255, 0));
  EXPECT_EQ((*frame)[230 * kFrameWidth + 300], pixel_rgb(1, 2, 3));
  // The record names the box of the line's ends, and nothing else.
  for (int y = 0; y < kFrameHeight; ++y) {
    const auto row = static_cast<std::size_t>(y);
    if (y >= 225 && y <= 237) {
      EXPECT_EQ(extent.first[row], 248) << "row " << y;
      EXPECT_EQ(extent.end[row], 333) << "row " << y;
    } else {
      EXPECT_GE(extent.first[row], extent.end[row]) << "row " << y;
    }
  }
}

// ---- Drawing --------------------------------------------------------------------------------

constexpr Pixel32 kQuadColour = pixel_rgb(250, 200, 150);  // above every background channel

using Corners = std::array<std::int32_t, 3>;

// A mesh of two-sided flat faces in the colour, prepared as a load would prepare it.
MeshObject& add_mesh(Scene& scene, const std::vector<Vec4>& positions,
                     const std::vector<Corners>& faces) {
  Material& flat = scene_add_material(scene, "flat");
  material_set_type_colour(flat, kShadingFlatColour, pixel_red(kQuadColour),
                           pixel_green(kQuadColour), pixel_blue(kQuadColour));
  flat.two_sided = 1;
  MeshObject& mesh = add_object(scene);
  mesh.vertices.resize(positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) mesh.vertices[k].position = positions[k];
  for (const Corners& corners : faces) {
    Face face = face_create();
    face.index = corners;
    face.material = &flat;
    mesh.faces.push_back(face);
  }
  mesh_link_faces(mesh);
  mesh_compute_normals(mesh);
  mesh_compute_pivot(mesh);
  return mesh;
}

// A square with corners centre +- a +- b, as two triangles.
MeshObject& add_quad(Scene& scene, Vec4 centre, Vec4 a, Vec4 b) {
  return add_mesh(scene,
                  {vector_sub(vector_sub(centre, a), b), vector_sub(vector_add(centre, a), b),
                   vector_add(vector_add(centre, a), b), vector_add(vector_sub(centre, a), b)},
                  {{0, 1, 2}, {0, 2, 3}});
}

bool depth_all_empty(const DepthBuffer& depth) {
  return std::all_of(depth.begin(), depth.end(), [](std::int32_t z) { return z == kDepthEmpty; });
}

Pixel32 pixel_at(const Demo& demo, int x, int y) { return demo.frame[y * kFrameWidth + x]; }

constexpr Vec4 kAlongX{1.0f, 0.0f, 0.0f, 0.0f};
constexpr Vec4 kAlongY{0.0f, 1.0f, 0.0f, 0.0f};
constexpr Vec4 kAlongZ{0.0f, 0.0f, 1.0f, 0.0f};

TEST_F(Scene3d, EachSceneDrawsWhatItsCameraLooksAtAndLeavesTheDepthBufferEmpty) {
  // Each camera stands at (0, 0, -100) and looks at a square, except the house camera: the scene
  // moves it to (300, -400, 0) at t = 0, looking at height -150 above the target's x and z.
  struct Case {
    const char* name;
    void (*frame)(Demo&, float);
    std::unique_ptr<Scene> LoadedScenes::*scene;
    std::int32_t target_y;
    Vec4 a, b;  // the square's half sides, across the line of sight
  };
  const Vec4 across_x = vector_scale(kAlongX, 25.0f);
  const Vec4 across_y = vector_scale(kAlongY, 25.0f);
  const Case cases[] = {
      {"sky", scene_sky_frame, &LoadedScenes::sky, 0, across_x, across_y},
      {"house", scene_house_frame, &LoadedScenes::house, -150, vector_scale(kAlongY, 50.0f),
       vector_scale(kAlongZ, 50.0f)},
      {"stars", scene_stars_frame, &LoadedScenes::stars, 0, across_x, across_y},
      {"normals", scene_normals_frame, &LoadedScenes::normals, 0, across_x, across_y},
      {"tori", scene_torus_frame, &LoadedScenes::torus, 0, across_x, across_y},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Scene>& scene = demo->scenes.*c.scene;
    scene = scene_create();
    scene_add_camera(*scene, "eye", 0, 0, -100, 0, c.target_y, 0, 256);
    add_quad(*scene, Vec4{0.0f, static_cast<float>(c.target_y), 0.0f, 0.0f}, c.a, c.b);
    c.frame(*demo, 0.0f);
    // The point looked at lies at the projection centre; a corner of the frame shows the picture.
    EXPECT_EQ(pixel_at(*demo, 320, 200), kQuadColour);
    EXPECT_NE(pixel_at(*demo, 5, 395), kQuadColour);
    EXPECT_TRUE(depth_all_empty(demo->depth));
  }
}

TEST_F(Scene3d, SkyFogsOnlyWhatLiesBeyondDepth400TowardItsPicture) {
  struct Case {
    std::int32_t eye_z;  // the square lies at depth -eye_z
    bool fogged;
  };
  const Case cases[] = {{-100, false}, {-399, false}, {-402, true}, {-900, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye_z);
    demo->scenes.sky = scene_create();
    scene_add_camera(*demo->scenes.sky, "eye", 0, 0, c.eye_z, 0, 0, 0, 256);
    add_quad(*demo->scenes.sky, Vec4{}, vector_scale(kAlongX, 25.0f), vector_scale(kAlongY, 25.0f));
    scene_sky_frame(*demo, 0.0f);
    const Pixel32 picture = demo->pictures.skyb[200 * kFrameWidth + 320];
    EXPECT_EQ(pixel_at(*demo, 320, 200),
              c.fogged ? blend_pixel(kQuadColour, picture, 232) : kQuadColour);
    EXPECT_TRUE(depth_all_empty(demo->depth));
  }
}

TEST_F(Scene3d, DepthSceneKeepsWhatIsNearAndFadesWhatLiesBeyond140IntoItsPicture) {
  // At t = 0 the camera stands at (0, 0, 220) looking at the origin, so scene x runs leftwards
  // on screen: the near square (depth 120) shows right of the centre, the farther one (depth 160,
  // blended by 20 after its blur) left of it.
  demo->scenes.depth = scene_create();
  Scene& scene = *demo->scenes.depth;
  scene_add_camera(scene, "eye", 0, 0, 0, 0, 0, 0, 256);
  add_quad(scene, Vec4{-40.0f, 0.0f, 100.0f, 0.0f}, vector_scale(kAlongX, 10.0f),
           vector_scale(kAlongY, 10.0f));
  add_quad(scene, Vec4{40.0f, 0.0f, 60.0f, 0.0f}, vector_scale(kAlongX, 10.0f),
           vector_scale(kAlongY, 10.0f));
  scene_depth_frame(*demo, 0.0f);
  const Pixel32 picture = demo->pictures.esso[0];
  EXPECT_EQ(pixel_at(*demo, 405, 200), kQuadColour);
  EXPECT_EQ(pixel_at(*demo, 320, 300), picture);
  const Pixel32 faded = pixel_at(*demo, 256, 200);
  for (auto channel : {pixel_red, pixel_green, pixel_blue}) {
    EXPECT_LT(channel(faded), channel(kQuadColour));
    EXPECT_GT(channel(faded), channel(picture));
  }
  EXPECT_TRUE(depth_all_empty(demo->depth));
}

TEST_F(Scene3d, SphereNormalLinesStickOutOfTheDrawnSurfaceTowardTheEye) {
  // A triangle over the poles and vertex 2 (ring 0, column 0), which at t = 0 the waves take
  // from (0.5, 20, 0) to (0.5, 28, 0). Its normal is +z, straight at the eye 100 units away, so
  // its line runs from the centre (0.5, -4) at depth 100, on screen (321.3, 189.8), to depth 60,
  // on screen (322.1, 182.9): one pixel per row from 189 up to 182 in columns 321 and 322.
  demo->scenes.normals = scene_create();
  Scene& scene = *demo->scenes.normals;
  scene_add_camera(scene, "eye", 0, 0, -100, 0, 0, 0, 256);
  for (int copy = 0; copy < 2; ++copy) {
    add_mesh(scene, {{-29.5f, -20.0f, 0.0f, 0.0f}, {30.5f, -20.0f, 0.0f, 0.0f},
                     {0.5f, 20.0f, 0.0f, 0.0f}},
             {{0, 1, 2}});
  }
  scene.objects[1]->flags &= static_cast<std::uint8_t>(~kObjectVisible);
  scene_normals_frame(*demo, 0.0f);
  expect_vec(scene.objects[0]->vertices[2].position, 0.5f, 28.0f, 0.0f, "deformed corner");
  // Row 189 starts the line at the surface's own depth, where the test may go either way.
  for (int y = 182; y <= 188; ++y) {
    const bool left = pixel_at(*demo, 321, y) == kNormalLineColour;
    const bool right = pixel_at(*demo, 322, y) == kNormalLineColour;
    EXPECT_TRUE(left != right) << y;
  }
  for (int y : {180, 190, 200}) EXPECT_EQ(pixel_at(*demo, 321, y), kQuadColour) << y;
  EXPECT_EQ(pixel_at(*demo, 325, 185), kQuadColour);
  EXPECT_TRUE(depth_all_empty(demo->depth));
}
