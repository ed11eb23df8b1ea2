#include "render/render.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "program_exit_capture.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "video/sprite.h"

namespace {

constexpr Pixel32 kBackground = pixel_rgb(1, 2, 3);
constexpr float kUntouched = -12345.0f;  // a work field the renderer has not written

struct Corner {
  float x, y, z;
};

struct Frame {
  std::unique_ptr<FrameBuffer> pixels = std::make_unique<FrameBuffer>();
  std::unique_ptr<DepthBuffer> depth = std::make_unique<DepthBuffer>();

  Frame() {
    pixels->fill(kBackground);
    depth->fill(kDepthEmpty);
  }
  Pixel32 at(int x, int y) const {
    return (*pixels)[static_cast<std::size_t>(y * kFrameWidth + x)];
  }
  std::int32_t depth_at(int x, int y) const {
    return (*depth)[static_cast<std::size_t>(y * kFrameWidth + x)];
  }
  int count(Pixel32 colour) const {
    int n = 0;
    for (const Pixel32 p : *pixels) n += p == colour;
    return n;
  }
};

// A scene seen from (0, 0, -300) toward the origin with focal 256: camera space is scene space
// shifted 300 along z, so a point (x, y, z) lands at (320 + 256 x / (z + 300), 200 + ...).
struct TestScene {
  std::unique_ptr<Scene> scene = scene_create();
  Frame frame;

  TestScene() { scene_add_camera(*scene, "eye", 0, 0, -300, 0, 0, 0, 256); }

  Material& material(ShadingType shading, Pixel32 colour, std::uint8_t two_sided = 0) {
    Material& m = scene_add_material(*scene, "m");
    material_set_type_colour(m, shading, pixel_red(colour), pixel_green(colour),
                             pixel_blue(colour));
    m.two_sided = two_sided;
    return m;
  }

  // Prepared as the loader prepares a mesh: linked faces, normals, pivot, bounds.
  MeshObject& object(const std::vector<Corner>& corners,
                     const std::vector<std::array<int, 3>>& faces, Material* material) {
    auto object = object_create();
    for (const Corner& c : corners) {
      Vertex v{};
      v.position = {c.x, c.y, c.z, 0};
      v.view_position = {kUntouched, kUntouched, kUntouched, 0};
      object->vertices.push_back(v);
    }
    for (const auto& f : faces) {
      Face face = face_create();
      face.index = {f[0], f[1], f[2]};
      face.flags = kFaceEdgeAB | kFaceEdgeBC | kFaceEdgeCA;
      object->faces.push_back(face);
    }
    mesh_link_faces(*object);
    mesh_compute_normals(*object);
    mesh_compute_pivot(*object);
    mesh_build_bounds(*object);
    if (material != nullptr) object_set_material(*object, *material);
    scene->objects.push_back(std::move(object));
    return *scene->objects.back();
  }

  // A triangle in the plane z = 0, wound so that it faces the camera.
  MeshObject& triangle(Material* material, float size = 100.0f) {
    return object({{-size, -size, 0}, {size, -size, 0}, {size, size, 0}}, {{0, 1, 2}}, material);
  }

  void render() { exit_on_failure(scene_render(*scene, *frame.pixels, *frame.depth)); }
};

// A cube of side 100 about the origin, every face wound to face the outside viewer.
MeshObject& add_cube(TestScene& t, Material* material) {
  std::vector<Corner> corners;
  for (int i = 0; i < 8; ++i) {
    corners.push_back({i & 1 ? 50.0f : -50.0f, i & 2 ? 50.0f : -50.0f, i & 4 ? 50.0f : -50.0f});
  }
  // Quads as corner indices, each listed as the front face z = -50 is: (-,-) (+,-) (+,+) (-,+)
  // seen from outside.
  const int quads[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 2, 6},
                           {1, 5, 7, 3}, {4, 5, 1, 0}, {2, 3, 7, 6}};
  std::vector<std::array<int, 3>> faces;
  for (const auto& q : quads) {
    faces.push_back({q[0], q[1], q[2]});
    faces.push_back({q[0], q[2], q[3]});
  }
  return t.object(corners, faces, material);
}

TEST(SceneRender, CubeLandsWhereTheProjectionSays) {
  TestScene t;
  const Pixel32 colour = pixel_rgb(200, 100, 50);
  add_cube(t, &t.material(kShadingFlatColour, colour));
  t.render();
  // The near face at depth 250 spans 256 * 50 / 250 = 51.2 pixels each way from (320, 200):
  // columns from ceil(268.8) up to, not including, ceil(371.2); rows 149 to 251 likewise.
  EXPECT_EQ(t.frame.at(320, 200), colour);
  EXPECT_EQ(t.frame.depth_at(320, 200), 250);  // the near face, not the culled far one (350)
  for (const auto& [x, y] : {std::pair{269, 149}, {371, 149}, {269, 251}, {371, 251}}) {
    EXPECT_EQ(t.frame.at(x, y), colour) << x << "," << y;
    EXPECT_EQ(t.frame.depth_at(x, y), 250) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{268, 200}, {372, 200}, {320, 148}, {320, 252}}) {
    EXPECT_EQ(t.frame.at(x, y), kBackground) << x << "," << y;
    EXPECT_EQ(t.frame.depth_at(x, y), kDepthEmpty) << x << "," << y;
  }
  EXPECT_EQ(t.frame.count(colour), 103 * 103);
}

TEST(SceneRender, CameraIndexIsClampedAndStored) {
  TestScene t;
  scene_add_camera(*t.scene, "far", 0, 0, -600, 0, 0, 0, 256);
  const Pixel32 colour = pixel_rgb(0, 255, 0);
  add_cube(t, &t.material(kShadingFlatColour, colour));

  t.scene->camera_index = 7;  // the second camera: the near face at depth 550
  t.render();
  EXPECT_EQ(t.scene->camera_index, 1);
  EXPECT_EQ(t.frame.depth_at(320, 200), 550);

  Frame again;
  t.frame = std::move(again);
  t.scene->camera_index = -4;
  t.render();
  EXPECT_EQ(t.scene->camera_index, 0);
  EXPECT_EQ(t.frame.depth_at(320, 200), 250);
}

TEST(SceneRender, FaceWithoutMaterialEndsTheProgramOnlyIfItSurvivesClipping) {
  TestScene hidden;
  MeshObject& behind = hidden.triangle(nullptr);
  behind.translation = {0, 0, -1000, 0};  // behind the camera: clipped away entirely
  const ProgramOutcome quiet = run_until_exit([&] { hidden.render(); });
  EXPECT_FALSE(quiet.status.has_value());

  TestScene seen;
  seen.triangle(nullptr);
  EXPECT_EQ(scene_render(*seen.scene, *seen.frame.pixels, *seen.frame.depth).code,
            kErrorNoMaterial);
  const ProgramOutcome ended = run_until_exit([&] { seen.render(); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.output,
            "[QUORVEL ENGINE ERROR]:\nA 3d object doesn't seem to have a material.\n");
}

// A face without a material fails the render only after the rest of its object is drawn and lit;
// the objects after it are not drawn. One clipped away entirely fails nothing.
TEST(SceneRender, FaceWithoutMaterialLeavesTheRestOfItsObjectDrawnAndLit) {
  constexpr Pixel32 kUnlit = pixel_rgb(77, 77, 77, 0x12);
  const Pixel32 ambient = pixel_rgb(40, 50, 60);
  const Pixel32 later = pixel_rgb(9, 99, 9);
  TestScene t;
  t.scene->ambient = ambient;
  Material& lit = t.material(kShadingLitColour, pixel_rgb(200, 0, 0));
  // Three triangles side by side facing the camera (left, middle, right), one behind the camera
  // and one below the middle one.
  std::vector<Corner> corners;
  for (const float x : {-200.0f, 0.0f, 200.0f}) {
    corners.insert(corners.end(), {{x - 50, -50, 0}, {x + 50, -50, 0}, {x + 50, 50, 0}});
  }
  corners.insert(corners.end(), {{-50, -50, -1000}, {50, -50, -1000}, {50, 50, -1000}});
  corners.insert(corners.end(), {{-50, 70, 0}, {50, 70, 0}, {50, 170, 0}});
  MeshObject& object =
      t.object(corners, {{0, 1, 2}, {9, 10, 11}, {3, 4, 5}, {12, 13, 14}, {6, 7, 8}}, nullptr);
  for (const int f : {0, 2, 4}) object.faces[static_cast<std::size_t>(f)].material = &lit;
  for (Face& face : object.faces) face.lit_colour = kUnlit;
  Material& after = t.material(kShadingFlatColour, later);
  t.triangle(&after);

  EXPECT_EQ(scene_render(*t.scene, *t.frame.pixels, *t.frame.depth).code, kErrorNoMaterial);
  for (const int f : {0, 2, 4}) {
    EXPECT_EQ(object.faces[static_cast<std::size_t>(f)].lit_colour, pixel_rgb(40, 50, 60, 0x12));
  }
  EXPECT_EQ(object.faces[3].lit_colour, kUnlit);
  const auto drawn_in_columns = [&](int from, int to) {
    int n = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = from; x < to; ++x) n += t.frame.at(x, y) == pixel_rgb(40, 50, 60, 0x12);
    }
    return n;
  };
  EXPECT_GT(drawn_in_columns(100, 200), 100);  // left
  EXPECT_GT(drawn_in_columns(270, 370), 100);  // middle
  EXPECT_GT(drawn_in_columns(440, 540), 100);  // right, after the face without a material
  EXPECT_EQ(t.frame.count(after.colour), 0);
}

TEST(SceneRender, BackFacesAreCulledUnlessTwoSided) {
  const Pixel32 colour = pixel_rgb(9, 9, 9);
  constexpr Pixel32 kSentinel = pixel_rgb(77, 77, 77);
  struct Case {
    const char* name;
    std::uint8_t two_sided;
    float turn;  // about y: pi shows the back
    bool degenerate;
    bool lit;
  };
  const Case cases[] = {
      {"front", 0, 0.0f, false, true},
      {"back", 0, 3.14159265f, false, false},
      {"back, two-sided", 1, 3.14159265f, false, true},
      {"zero area counts as front", 0, 0.0f, true, true},
  };
  for (const Case& c : cases) {
    TestScene t;
    Material& m = t.material(kShadingLitColour, colour, c.two_sided);
    MeshObject& object =
        c.degenerate ? t.object({{-50, 0, 0}, {0, 0, 0}, {50, 0, 0}}, {{0, 1, 2}}, &m)
                     : t.triangle(&m);
    object.rotation.y = c.turn;
    object.faces[0].lit_colour = kSentinel;
    t.render();
    // The face is lit only once a triangle of it has passed culling.
    EXPECT_EQ(object.faces[0].lit_colour != kSentinel, c.lit) << c.name;
    EXPECT_EQ(t.frame.count(object.faces[0].lit_colour) > 0, c.lit && !c.degenerate) << c.name;
  }
}

TEST(SceneRender, EachShadingTypeUsesItsFillerAndColour) {
  const Pixel32 material_colour = pixel_rgb(201, 203, 205);
  struct Case {
    ShadingType shading;
    Pixel32 pixel;
    bool depth_written;
  };
  // One omni light of colour (41, 23, 9), 800 straight in front of the face centre: factor 1.25.
  // Lit by the material: 201 * 1.25 = 251.25 and so on, then the ambient (3, 2, 1), capped.
  const Case cases[] = {
      {kShadingLitColour, pixel_rgb(254, 255, 255), true},
      {kShadingLitLights, pixel_rgb(51 + 3, 28 + 2, 11 + 1), true},
      {kShadingFlatColour, material_colour, true},
      {kShadingAdditive, pixel_rgb(255, 255, 255), false},  // added to the background (1, 2, 3)
      {kShadingFlatNoDepth, material_colour, false},
  };
  for (const Case& c : cases) {
    TestScene t;
    t.scene->ambient = pixel_rgb(3, 2, 1);
    OmniLight& light = scene_add_omni_light(*t.scene, "l", 0, 0, 0, 41, 23, 9, 1000.0f);
    light.position = {100.0f / 3.0f, -100.0f / 3.0f, -800.0f, 0.0f};
    t.triangle(&t.material(c.shading, material_colour));
    t.render();
    EXPECT_EQ(t.frame.at(330, 190), c.pixel) << c.shading;
    EXPECT_EQ(t.frame.depth_at(330, 190), c.depth_written ? 300 : kDepthEmpty) << c.shading;
  }
}

TEST(SceneRender, WireEdgesFollowTheFaceFlags) {
  const Pixel32 colour = pixel_rgb(255, 255, 0);
  for (const std::uint16_t flags : {0, 7, 4}) {
    TestScene t;
    MeshObject& object = t.triangle(&t.material(kShadingWire, colour));
    object.faces[0].flags = flags;
    t.render();
    // At depth 300 the corners land at (234.67, 114.67), (405.33, 114.67), (405.33, 285.33).
    const bool top = flags & kFaceEdgeAB;  // corner 0 to corner 1 along the top row
    EXPECT_EQ(t.frame.at(300, 114) == colour, top) << flags;
    const bool right = flags & kFaceEdgeBC;
    EXPECT_EQ(t.frame.at(405, 200) == colour, right) << flags;
    if (flags == 0) {
      EXPECT_EQ(t.frame.count(colour), 0);
    }
  }
}

TEST(SceneRender, HiddenTypesDrawNothing) {
  for (const ShadingType shading : {kShadingHidden, kShadingHiddenToo, kShadingUnset}) {
    TestScene t;
    add_cube(t, &t.material(shading, pixel_rgb(255, 0, 0)));
    t.render();
    EXPECT_EQ(t.frame.count(kBackground), kFramePixels) << shading;
    EXPECT_EQ(t.frame.depth_at(320, 200), kDepthEmpty) << shading;
  }
}

// A texture whose every texel names its own coordinates, so a pixel shows which texel it read.
std::vector<Pixel32> coordinate_texture() {
  std::vector<Pixel32> texture(kTexturePixels);
  for (int v = 0; v < kTextureSize; ++v) {
    for (int u = 0; u < kTextureSize; ++u) {
      texture[static_cast<std::size_t>(v * kTextureSize + u)] =
          pixel_rgb(static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v), 0);
    }
  }
  return texture;
}

TEST(SceneRender, TexturedTypesReadTheirCoordinates) {
  const std::vector<Pixel32> texture = coordinate_texture();

  // Normal mapped: u = nx * 127 + 128, v = ny * 127 + 128 of the camera-space vertex normals.
  struct NormalCase {
    Vec4 normal;
    Pixel32 texel;
  };
  for (const NormalCase& c : {NormalCase{{0, 0, 1, 0}, pixel_rgb(128, 128, 0)},
                              NormalCase{{1, 0, 0, 0}, pixel_rgb(255, 128, 0)}}) {
    TestScene t;
    Material& m = t.material(kShadingNormalTexture, 0);
    material_set_texture(m, kShadingNormalTexture, texture);
    MeshObject& object = t.triangle(&m);
    for (Vertex& v : object.vertices) v.normal = c.normal;
    t.render();
    EXPECT_EQ(t.frame.at(330, 190), c.texel) << c.normal.x;
  }
  // Mapped: u and v ride on the vertices; all corners at (40, 90) read that texel.
  {
    TestScene t;
    Material& m = t.material(kShadingTexture, 0);
    material_set_texture(m, kShadingTexture, texture);
    MeshObject& object = t.triangle(&m);
    for (Vertex& v : object.vertices) {
      v.u = 40;
      v.v = 90;
    }
    t.render();
    EXPECT_EQ(t.frame.at(330, 190), pixel_rgb(40, 90, 0));
  }
  // Shade texture: u = v = 255 - the green of each corner's light; ambient green 55 reads 200.
  {
    TestScene t;
    t.scene->ambient = pixel_rgb(0, 55, 0);
    Material& m = t.material(kShadingShadeTexture, 0);
    material_set_texture(m, kShadingShadeTexture, texture);
    t.triangle(&m);
    t.render();
    EXPECT_EQ(t.frame.at(330, 190), pixel_rgb(200, 200, 0));
  }
  // Without a texture nothing is drawn and nothing is read.
  {
    TestScene t;
    t.triangle(&t.material(kShadingTexture, 0));
    t.render();
    EXPECT_EQ(t.frame.count(kBackground), kFramePixels);
  }
}

TEST(SceneRender, EffectPointsPushVerticesExceptTheirOwnObject) {
  TestScene t;
  Material& m = t.material(kShadingFlatColour, pixel_rgb(5, 5, 5));
  // Corners (-90, -90), (90, -90), (90, 90) about the pivot (30, -30): every step is exact.
  MeshObject& first = t.triangle(&m, 90.0f);
  MeshObject& second = t.triangle(&m, 90.0f);
  object_box_test_off(first);
  object_box_test_off(second);
  scene_add_effect_point(*t.scene, 90, 90, 0, 5000);   // camera space (90, 90, 300)
  scene_add_effect_point(*t.scene, -90, -90, 0, 1e6);  // camera space (-90, -90, 300)
  t.render();
  // Object 1 is left alone by effect point 1, its own index, and pushed by effect point 0:
  // its vertex 1 lies 180 below it and moves by 5000 / 180^2 of that offset.
  EXPECT_NEAR(second.vertices[1].view_position.y, 90.0f - 180.0f * (5000.0f / 32400.0f + 1),
              1e-3f);
  EXPECT_FLOAT_EQ(second.vertices[1].view_position.x, 90.0f);
  EXPECT_FLOAT_EQ(second.vertices[1].view_position.w, 180.0f);
  // Object 0 is pushed by effect point 1 alone, on whose position its vertex 0 sits: it stays.
  EXPECT_FLOAT_EQ(first.vertices[0].view_position.x, -90.0f);
  EXPECT_FLOAT_EQ(first.vertices[0].view_position.y, -90.0f);
  EXPECT_FLOAT_EQ(first.vertices[0].view_position.w, 0.0f);
  EXPECT_NEAR(first.vertices[1].view_position.x, -90.0f + 180.0f * (1e6f / 32400.0f + 1), 1e-2f);
}

TEST(SceneRender, SmoothingRunsOnTheCameraSpacePositions) {
  for (const std::int32_t passes : {0, 1}) {
    TestScene t;
    MeshObject& object = t.triangle(&t.material(kShadingFlatColour, pixel_rgb(1, 1, 1)), 90.0f);
    object_set_smoothing_passes(object, passes);
    t.render();
    // Corner 0 at (-90, -90, 300) becomes the mean of itself and the midpoint (90, 0, 300) of
    // the other two corners.
    const Vec4& p = object.vertices[0].view_position;
    EXPECT_FLOAT_EQ(p.x, passes == 0 ? -90.0f : 0.0f) << passes;
    EXPECT_FLOAT_EQ(p.y, passes == 0 ? -90.0f : -45.0f) << passes;
    EXPECT_FLOAT_EQ(p.z, 300.0f) << passes;
  }
}

TEST(SceneRender, BoxTestRunsOnlyWithEffectPoints) {
  for (const bool with_effect_point : {false, true}) {
    TestScene t;
    Material& m = t.material(kShadingFlatColour, pixel_rgb(6, 6, 6));
    MeshObject& behind = t.triangle(&m);
    behind.translation = {0, 0, -1000, 0};
    MeshObject& ahead = t.triangle(&m);
    for (MeshObject* o : {&behind, &ahead}) {
      for (Vertex& v : o->bounds->vertices) v.view_position = {kUntouched, 0, 0, 0};
    }
    if (with_effect_point) scene_add_effect_point(*t.scene, 0, 0, 5000, 0);
    t.render();
    const bool tested = with_effect_point;
    EXPECT_EQ(ahead.bounds->vertices[0].view_position.x != kUntouched, tested);
    // A box wholly behind the camera skips its object: its vertices are never moved.
    EXPECT_EQ(behind.vertices[0].view_position.x == kUntouched, tested);
    EXPECT_EQ(t.frame.at(330, 190), pixel_rgb(6, 6, 6));
  }
}

// A box found inside every plane lets its object be drawn unclipped. Here an effect point then
// pushes one corner behind the camera: unclipped, that triangle has no projection and is not
// drawn at all; clipped, its part in front of the camera is.
TEST(SceneRender, InsideBoxSkipsClipping) {
  for (const bool box_test : {true, false}) {
    TestScene t;
    const Pixel32 colour = pixel_rgb(30, 60, 90);
    MeshObject& object = t.triangle(&t.material(kShadingFlatColour, colour), 90.0f);
    object.box_test = box_test ? 1 : 0;
    scene_add_effect_point(*t.scene, 0, 0, 0, 0);  // index 0: leaves object 0 alone
    // 10 in front of corner 1: pushes it from depth 310 - 10 to 310 - 10 * 61 = -300.
    scene_add_effect_point(*t.scene, 90, -90, 10, 6000);
    t.render();
    EXPECT_LT(object.vertices[1].view_position.z, 0.0f);
    EXPECT_EQ(t.frame.count(colour) > 0, !box_test) << box_test;
  }
}

TEST(SceneRender, SpritesAtEveryVertexEvenOfHiddenObjects) {
  std::vector<std::uint8_t> sprite_map(kSpritePixels, 255);
  TestScene t;
  t.scene->sprite_map = sprite_map;
  Material& m = t.material(kShadingSprites, pixel_rgb(255, 0, 0));
  material_set_sprite_size(m, 4);
  MeshObject& object = t.object({{0, 0, 0}, {90, 60, 0}, {30, 0, -600}}, {{0, 1, 2}}, &m);
  t.render();
  // Vertex 0 at the centre, vertex 1 at (320 + 76.8, 200 + 51.2); vertex 2, at depth -300,
  // lands mirrored through the camera at 320 - 25.6. Each sprite covers 4 x 4 pixels.
  const Pixel32 background_plus_red = pixel_rgb(255, 2, 3);
  EXPECT_EQ(t.frame.at(318, 198), background_plus_red);
  EXPECT_EQ(t.frame.at(321, 201), background_plus_red);
  EXPECT_EQ(t.frame.at(396, 251), background_plus_red);
  EXPECT_EQ(t.frame.at(294, 200), background_plus_red);
  EXPECT_EQ(t.frame.count(background_plus_red), 48);
  EXPECT_EQ(t.frame.depth_at(320, 200), kDepthEmpty);  // sprites never write depth

  // Hidden, the object keeps the positions its vertices last received and still shows them.
  object.flags &= static_cast<std::uint8_t>(~kObjectVisible);
  object.translation = {50, 50, 0, 0};
  Frame again;
  t.frame = std::move(again);
  t.render();
  EXPECT_EQ(t.frame.at(396, 251), background_plus_red);
}

// Over many random views of a cube, from outside, from inside and from behind, with every drawn
// shading type and effect points that bend it: nothing behind the camera is ever written into
// the depth buffer (and, under the sanitizers, nothing outside the buffers).
TEST(SceneRender, RandomViewsNeverDrawBehindTheCamera) {
  const std::vector<Pixel32> texture = coordinate_texture();
  std::vector<std::uint8_t> sprite_map(kSpritePixels, 128);
  const ShadingType shadings[] = {kShadingWire,          kShadingLitColour, kShadingLitLights,
                                  kShadingTexture,       kShadingNormalTexture,
                                  kShadingFlatColour,    kShadingAdditive,  kShadingShadeTexture,
                                  kShadingFlatNoDepth,   kShadingSprites};
  std::mt19937 random(99);
  std::uniform_real_distribution<float> place(-300.0f, 300.0f);
  std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(shadings)) - 1);
  TestScene t;
  t.scene->sprite_map = sprite_map;
  scene_add_omni_light(*t.scene, "o", 100, -200, -100, 200, 150, 100, 1000.0f);
  scene_add_spot_light(*t.scene, "s", 0, 300, 0, 0, 0, 0, 90, 90, 200, 10.0f, 30.0f);
  std::vector<Material*> materials;
  for (const ShadingType shading : shadings) {
    Material& m = t.material(shading, pixel_rgb(90, 180, 40));
    material_set_all(m, shading, texture, 90, 180, 40);
    materials.push_back(&m);
  }
  MeshObject& cube = add_cube(t, materials[0]);
  int drawn_frames = 0;
  for (int n = 0; n < 120; ++n) {
    Camera& camera = *t.scene->cameras[0];
    camera_set_position(camera, place(random), place(random), place(random));
    camera_set_target(camera, place(random) / 5, place(random) / 5, place(random) / 5);
    camera.angle_z = angle(random);
    cube.rotation = {angle(random), angle(random), angle(random), 0};
    for (std::size_t f = 0; f < cube.faces.size(); ++f) {
      cube.faces[f].material = materials[static_cast<std::size_t>(pick(random))];
    }
    t.scene->effect_points.clear();
    if (n % 3 == 0) scene_add_effect_point(*t.scene, place(random), place(random), 0, 4000.0f);
    if (n % 3 == 0) scene_add_effect_point(*t.scene, 0, 0, place(random), -2000.0f);
    t.frame.pixels->fill(kBackground);
    t.frame.depth->fill(kDepthEmpty);
    t.render();
    for (const std::int32_t d : *t.frame.depth) ASSERT_GE(d, 0) << "view " << n;
    drawn_frames += t.frame.count(kBackground) < kFramePixels;
  }
  EXPECT_GT(drawn_frames, 40);  // the views do show the cube
}

}  // namespace
