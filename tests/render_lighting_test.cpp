#include "render/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct LitScene {
  Scene scene{};

  SpotLight& add_spot(Pixel32 colour, Vec4 view_direction, float hotspot, float falloff) {
    SpotLight light{};
    light.colour = colour;
    light.view_direction = view_direction;
    light.hotspot = hotspot;
    light.falloff = falloff;
    scene.spot_lights.push_back(std::make_unique<SpotLight>(light));
    return *scene.spot_lights.back();
  }

  OmniLight& add_omni(Pixel32 colour, Vec4 view_position, float range = 1000.0f) {
    OmniLight light{};
    light.colour = colour;
    light.view_position = view_position;
    light.range = range;
    scene.omni_lights.push_back(std::make_unique<OmniLight>(light));
    return *scene.omni_lights.back();
  }
};

// A face of the plane z = 0 with normal (0, 0, 1); its centre is (1, 1, 0).
struct FlatFace {
  Vertex corners[3]{};
  Material material{};
  Face face{};

  FlatFace() {
    corners[0].view_position = {0, 0, 0, 0};
    corners[1].view_position = {3, 0, 0, 0};
    corners[2].view_position = {0, 3, 0, 0};
    for (int i = 0; i < 3; ++i) face.vertex[i] = &corners[i];
    face.view_normal = {0, 0, 1, 0};
    face.material = &material;
  }
};

TEST(Lighting, DirectionIsUnitFromSecondTowardFirst) {
  const LightDirection d = compute_light_direction({3, 4, 10, 0}, {0, 0, 10, 0});
  EXPECT_FLOAT_EQ(d.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(d.direction.y, 0.8f);
  EXPECT_FLOAT_EQ(d.direction.z, 0.0f);
  EXPECT_FLOAT_EQ(d.inverse_distance, 0.2f);

  // Coinciding points have no direction; nothing comes out that is not a number.
  const LightDirection none = compute_light_direction({1, 2, 3, 0}, {1, 2, 3, 0});
  EXPECT_EQ(none.direction.x, 0.0f);
  EXPECT_EQ(none.direction.y, 0.0f);
  EXPECT_EQ(none.direction.z, 0.0f);
  EXPECT_EQ(none.inverse_distance, 0.0f);
}

TEST(Lighting, SpotFactorFollowsTheConeTable) {
  struct Case {
    float hotspot, falloff;
    float along;  // n . view_direction
    float factor;
  };
  const Case cases[] = {
      {20, 40, 0.1f, 1.0f},    // a = 9, within the hotspot
      {20, 40, 0.3f, 0.65f},   // a = 27: (40 - 27) / 20
      {20, 40, 0.5f, 0.0f},    // a = 45, beyond the falloff
      {20, 40, 0.0f, 1.0f},    // a = 0
      {20, 40, -0.7f, 1.0f},   // facing away clamps to a = 0
      {20, 40, 1.0f, 0.0f},    // a = 90
      {40, 20, 0.1f, 1.0f},    // hotspot not below falloff: a = 9 < both
      {40, 20, 0.3f, 0.0f},    // a = 27: within the hotspot, but past the falloff, which wins
      {40, 20, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    LitScene lit;
    const SpotLight& spot = lit.add_spot(pixel_rgb(255, 255, 255), {0, 0, 1, 0}, c.hotspot,
                                         c.falloff);
    const Vec4 normal = {0, std::sqrt(1 - c.along * c.along), c.along, 0};
    EXPECT_NEAR(spot_factor(spot, normal), c.factor, 1e-5f)
        << c.hotspot << " " << c.falloff << " " << c.along;
  }
}

TEST(Lighting, OmniFactorIsLambertTimesRangeOverDistance) {
  LitScene lit;
  const Vec4 normal = {0, 0, 1, 0};
  const Vec4 point = {5, 5, 5, 0};
  // Straight along -n at 500: k = 1, w = 1000 / 500.
  EXPECT_FLOAT_EQ(omni_factor(lit.add_omni(0, {5, 5, -495, 0}), normal, point), 2.0f);
  // At 60 degrees off -n and distance 2000: k = 0.5, w = 0.5.
  const float s = std::sqrt(3.0f) * 1000.0f;
  EXPECT_NEAR(omni_factor(lit.add_omni(0, {5 + s, 5, 5 - 1000, 0}), normal, point), 0.25f, 1e-6f);
  // Behind the surface (n . L > 0) adds nothing.
  EXPECT_EQ(omni_factor(lit.add_omni(0, {5, 5, 505, 0}), normal, point), 0.0f);
  // A light exactly at the point adds nothing either.
  EXPECT_EQ(omni_factor(lit.add_omni(0, point), normal, point), 0.0f);
}

TEST(Lighting, NoLightsGiveTheAmbient) {
  LitScene lit;
  lit.scene.ambient = pixel_rgb(30, 20, 10);
  Vertex vertex{};
  vertex.lit_colour = pixel_rgb(1, 2, 3, 0x77);
  light_vertex(lit.scene, vertex);
  EXPECT_EQ(vertex.lit_colour, pixel_rgb(30, 20, 10, 0x77));  // fourth byte kept

  FlatFace flat;
  flat.material.colour = pixel_rgb(255, 255, 255);
  flat.face.lit_colour = pixel_rgb(0, 0, 0, 0x55);
  light_face_material(lit.scene, flat.face);
  EXPECT_EQ(flat.face.lit_colour, pixel_rgb(30, 20, 10, 0x55));
  flat.face.lit_colour = 0;
  light_face_lights(lit.scene, flat.face);
  EXPECT_EQ(flat.face.lit_colour, pixel_rgb(30, 20, 10));
}

TEST(Lighting, OmniAtHalfItsRangeAddsTwiceItsColourSaturating) {
  LitScene lit;
  lit.scene.ambient = pixel_rgb(0, 5, 0);
  lit.add_omni(pixel_rgb(200, 100, 50), {2, 2, -500, 0});
  Vertex vertex{};
  vertex.view_position = {2, 2, 0, 0};
  vertex.view_normal = {0, 0, 1, 0};
  light_vertex(lit.scene, vertex);
  EXPECT_EQ(vertex.lit_colour, pixel_rgb(255, 205, 100));

  // A light almost at the point saturates instead of overflowing.
  lit.add_omni(pixel_rgb(1, 1, 1), {2, 2, -1e-30f, 0});
  light_vertex(lit.scene, vertex);
  EXPECT_EQ(vertex.lit_colour, pixel_rgb(255, 255, 255));
}

TEST(Lighting, FaceIsLitAtTheCentreOfItsCorners) {
  LitScene lit;
  // 500 from the centre (1, 1, 0): w = 2 exactly. From a corner it would be a little less.
  lit.add_omni(pixel_rgb(60, 0, 0), {1, 1, -500, 0});
  FlatFace flat;
  light_face_lights(lit.scene, flat.face);
  EXPECT_EQ(flat.face.lit_colour, pixel_rgb(120, 0, 0));
}

TEST(Lighting, MaterialRoutineSpreadsOnlyTheMaterialColour) {
  LitScene lit;
  lit.scene.ambient = pixel_rgb(10, 20, 30);
  lit.add_spot(pixel_rgb(0, 255, 255), {0, 0, -1, 0}, 20, 40);  // facing away: f = 1
  lit.add_omni(pixel_rgb(255, 255, 255), {1, 1, -500, 0});        // f = 2
  FlatFace flat;
  flat.material.colour = pixel_rgb(100, 0, 0);
  light_face_material(lit.scene, flat.face);
  // Red: 100 + 200 saturates, then the ambient cannot lift it; green and blue are the ambient.
  EXPECT_EQ(flat.face.lit_colour, pixel_rgb(255, 20, 30));

  // With the lights' own colours the same lights give cyan from the spot plus white.
  light_face_lights(lit.scene, flat.face);
  EXPECT_EQ(flat.face.lit_colour, pixel_rgb(255, 255, 255));
}

TEST(Lighting, ContributionsAreTruncated) {
  LitScene lit;
  lit.scene.ambient = pixel_rgb(1, 1, 1);
  // n . axis = 0.5 gives a = 45, halfway from hotspot 0 to falloff 90: f = 0.5 exactly.
  lit.add_spot(pixel_rgb(101, 201, 11), {0, 0, 1, 0}, 0, 90);
  Vertex vertex{};
  vertex.view_normal = {0, std::sqrt(0.75f), 0.5f, 0};
  light_vertex(lit.scene, vertex);
  // 50.5 + 1, 100.5 + 1, 5.5 + 1, each truncated toward zero.
  EXPECT_EQ(vertex.lit_colour, pixel_rgb(51, 101, 6));
}

// The batches against the single routines: random lights and points, with the cases where the
// model's branches meet (a light at the lit point, normals longer than 1, a spot whose hotspot is
// not below its falloff or whose angle lands on an edge), and batches of every length.
TEST(Lighting, BatchesGiveWhatTheSingleRoutinesGive) {
  std::mt19937 random(20261221);
  const auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  const auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xff); };
  const auto colour = [&] { return pixel_rgb(byte(), byte(), byte(), byte()); };
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int faces_lit = 0, lights_at_a_point = 0;
  for (int round = 0; round < 300; ++round) {
    LitScene lit;
    lit.scene.ambient = colour();
    std::vector<Vertex> corners(12);
    for (Vertex& v : corners) {
      v.view_position = {uniform(-300, 300), uniform(-300, 300), uniform(1, 600), 0};
      const float stretch = pick(4) == 0 ? uniform(1.0f, 3.0f) : 1.0f;
      const float nz = uniform(-1, 1), angle = uniform(0, 6.2832f), side = std::sqrt(1 - nz * nz);
      v.view_normal = {side * std::cos(angle) * stretch, side * std::sin(angle) * stretch,
                       nz * stretch, 0};
      if (pick(8) == 0) v.view_normal = {0, 0, -1, 0};
      v.lit_colour = colour();
    }
    std::vector<Material> materials(3);
    for (Material& m : materials) m.colour = colour();
    std::vector<Face> faces(1 + static_cast<std::size_t>(pick(9)));
    for (Face& face : faces) {
      for (auto& corner : face.vertex) corner = &corners[static_cast<std::size_t>(pick(12))];
      face.view_normal = corners[static_cast<std::size_t>(pick(12))].view_normal;
      face.material = &materials[static_cast<std::size_t>(pick(3))];
      face.lit_colour = colour();
    }
    for (int k = pick(4); k > 0; --k) {
      const int edge = pick(4);
      const float hotspot = edge == 1 ? 90.0f : uniform(0, 60);
      const float falloff = edge == 2 ? hotspot - uniform(0, 10) : hotspot + uniform(0, 40);
      const Vec4 axis = edge == 1 ? Vec4{0, 0, -1, 0} : faces[0].view_normal;
      lit.add_spot(colour(), axis, hotspot, falloff);
    }
    for (int k = pick(4); k > 0; --k) {
      Vec4 at{uniform(-800, 800), uniform(-800, 800), uniform(-800, 800), 0};
      if (pick(5) == 0) {  // at a face's centre or at a vertex
        ++lights_at_a_point;
        const Face& face = faces[static_cast<std::size_t>(pick(static_cast<int>(faces.size())))];
        at = pick(2) == 0 ? corners[0].view_position
                          : Vec4{(face.vertex[0]->view_position.x + face.vertex[1]->view_position.x +
                                  face.vertex[2]->view_position.x) / 3.0f,
                                 (face.vertex[0]->view_position.y + face.vertex[1]->view_position.y +
                                  face.vertex[2]->view_position.y) / 3.0f,
                                 (face.vertex[0]->view_position.z + face.vertex[1]->view_position.z +
                                  face.vertex[2]->view_position.z) / 3.0f, 0};
      }
      lit.add_omni(colour(), at, pick(3) == 0 ? uniform(1, 1e6f) : 1000.0f);
    }

    for (const bool material : {true, false}) {
      std::vector<Face> single = faces, batch = faces;
      std::vector<Face*> pointers;
      for (Face& face : single) {
        if (material) light_face_material(lit.scene, face);
        else light_face_lights(lit.scene, face);
      }
      for (Face& face : batch) pointers.push_back(&face);
      if (material) light_faces_material(lit.scene, pointers);
      else light_faces_lights(lit.scene, pointers);
      for (std::size_t i = 0; i < faces.size(); ++i) {
        ASSERT_EQ(batch[i].lit_colour, single[i].lit_colour) << "round " << round << " face " << i;
        ++faces_lit;
      }
    }
    std::vector<Vertex> single = corners, batch = corners;
    std::vector<Vertex*> pointers;
    const std::size_t count = 1 + static_cast<std::size_t>(pick(12));
    for (std::size_t i = 0; i < count; ++i) {
      light_vertex(lit.scene, single[i]);
      pointers.push_back(&batch[i]);
    }
    light_vertices(lit.scene, pointers);
    for (std::size_t i = 0; i < corners.size(); ++i) {
      ASSERT_EQ(batch[i].lit_colour, single[i].lit_colour) << "round " << round << " vertex " << i;
    }
  }
  EXPECT_GT(faces_lit, 1000);
  EXPECT_GT(lights_at_a_point, 30);
}

}  // namespace
