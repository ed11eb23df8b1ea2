// The renderer against a plain renderer written in this file face by face from the rendering
// rules: every face loaded into a polygon and clipped by all five planes in turn, every fan
// vertex projected, every lit corner lit again for each triangle, every triangle filled by the
// plain scan conversion. On many random scenes both must draw the same pixels and depths and
// leave the same work fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "driver/compose.h"
#include "render/clip.h"
#include "render/lighting.h"
#include "render/render.h"
#include "scene/frustum.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/transform.h"
#include "tests/program_exit_capture.h"
#include "tests/reference_raster.h"
#include "video/depth_extent.h"
#include "video/line.h"
#include "video/sprite.h"

namespace {

// ---- The plain renderer -----------------------------------------------------------------------

// Screen positions of lines and sprites are held within +-2^24, as the renderer holds them.
int screen_int(float value) {
  constexpr float kLimit = 16777216.0f;
  if (!(value > -kLimit)) return -static_cast<int>(kLimit);
  if (value > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(value);
}

// What the random scenes reached, so that the test shows they reach every case.
struct Reached {
  std::array<int, kFrustumPlaneCount> cut{};             // faces with a corner outside the plane
  int unclipped = 0;                                     // triangles drawn without clipping
  std::array<int, kShadingFlatNoDepth + 1> triangles{};  // triangles drawn, by shading
};

struct Plain {
  Scene& scene;
  FrameBuffer& frame;
  DepthBuffer& depth;
  Reached& reached;
  TransformMatrix view{};
  float projection = 0.0f;
};

Vec4 to_camera(const Plain& r, const TransformMatrix& rotation, const TransformMatrix& scale,
               const TransformMatrix& translation, const Vec4& position, const Vec4& pivot) {
  Vec4 q = transform_point(rotation, vector_sub(position, pivot));
  q = transform_point(scale, q);
  q = vector_add(q, pivot);
  q = transform_point(translation, q);
  return transform_point(r.view, q);
}

// Depth 0 or behind the camera, or a position that is not finite, has no screen position.
bool project(const Plain& r, const Vec4& p, ScreenVertex& s) {
  if (!(p.z > 0.0f)) return false;
  const float k = r.projection / p.z;
  s = {p.x * k + 320.0f, p.y * k + 200.0f, p.z, 0.0f, 0.0f};
  return std::isfinite(s.x) && std::isfinite(s.y);
}

void plain_triangle(Plain& r, Face& face, const Vertex* const p[3], ScreenVertex s[3]) {
  const Material& m = *face.material;
  const reference::Target target{r.frame, r.depth};
  const auto line = [&](const ScreenVertex& a, const ScreenVertex& b) {
    draw_line_depth(screen_int(a.x), screen_int(a.y), truncate_to_int32(a.z), screen_int(b.x),
                    screen_int(b.y), truncate_to_int32(b.z), m.colour, r.frame, r.depth);
  };
  switch (m.shading) {
    case kShadingWire:
      if (face.flags & kFaceEdgeAB) line(s[0], s[1]);
      if (face.flags & kFaceEdgeBC) line(s[1], s[2]);
      if (face.flags & kFaceEdgeCA) line(s[2], s[0]);
      return;
    case kShadingLitColour:
    case kShadingLitLights:
      if (m.shading == kShadingLitColour)
        light_face_material(r.scene, face);
      else
        light_face_lights(r.scene, face);
      reference::triangle(reference::Fill::kFlatDepth, target, s[0], s[1], s[2], face.lit_colour);
      return;
    case kShadingFlatColour:
      reference::triangle(reference::Fill::kFlatDepth, target, s[0], s[1], s[2], m.colour);
      return;
    case kShadingAdditive:
      light_face_material(r.scene, face);
      reference::triangle(reference::Fill::kAdditive, target, s[0], s[1], s[2], face.lit_colour);
      return;
    case kShadingFlatNoDepth:
      reference::triangle(reference::Fill::kFlat, target, s[0], s[1], s[2], m.colour);
      return;
    case kShadingTexture:
    case kShadingNormalTexture:
    case kShadingShadeTexture:
      if (m.texture.size() < static_cast<std::size_t>(kTexturePixels)) return;
      for (int k = 0; k < 3; ++k) {
        if (m.shading == kShadingTexture) {
          s[k].u = p[k]->u;
          s[k].v = p[k]->v;
        } else if (m.shading == kShadingNormalTexture) {
          s[k].u = p[k]->normal.x * 127.0f + 128.0f;
          s[k].v = p[k]->normal.y * 127.0f + 128.0f;
        } else {
          Vertex& corner = *face.vertex[static_cast<std::size_t>(k)];
          light_vertex(r.scene, corner);
          s[k].u = s[k].v = static_cast<float>(255 - pixel_green(corner.lit_colour));
        }
      }
      reference::triangle(reference::Fill::kTextured, target, s[0], s[1], s[2], 0,
                          m.texture.data());
      return;
    default: return;
  }
}

void plain_face(Plain& r, Face& face, const TransformMatrix& normals, bool clipping) {
  face.view_normal = transform_point(normals, face.normal);
  ClipPolygon polygons[2];
  ClipPolygon* polygon = &polygons[0];
  for (int k = 0; k < 3; ++k) {
    const Vertex& corner = *face.vertex[static_cast<std::size_t>(k)];
    Vertex& p = polygon->vertices[static_cast<std::size_t>(k)];
    p.position = corner.view_position;
    p.normal = corner.view_normal;
    p.u = corner.u;
    p.v = corner.v;
  }
  polygon->count = 3;
  if (clipping) {
    const ShadingType shading = face.material->shading;
    for (int k = 0; k < kFrustumPlaneCount; ++k) {
      const FrustumPlane& plane = r.scene.frustum.planes[static_cast<std::size_t>(k)];
      for (int i = 0; i < polygon->count; ++i) {
        const Vec4& q = polygon->vertices[static_cast<std::size_t>(i)].position;
        if (frustum_plane_distance(plane, q.x, q.y, q.z) < 0.0f) {
          ++r.reached.cut[static_cast<std::size_t>(k)];
          break;
        }
      }
      ClipPolygon* next = polygon == &polygons[0] ? &polygons[1] : &polygons[0];
      if (shading == kShadingTexture)
        clip_with_mapping(*polygon, plane, *next);
      else if (shading == kShadingNormalTexture || shading == kShadingShadeTexture)
        clip_with_normals(*polygon, plane, *next);
      else
        clip_positions(*polygon, plane, *next);
      polygon = next;
    }
  }
  for (int i = 0; i + 2 < polygon->count; ++i) {
    const Vertex* const p[3] = {&polygon->vertices[0],
                                &polygon->vertices[static_cast<std::size_t>(i + 1)],
                                &polygon->vertices[static_cast<std::size_t>(i + 2)]};
    ScreenVertex s[3];
    if (!project(r, p[0]->position, s[0]) || !project(r, p[1]->position, s[1]) ||
        !project(r, p[2]->position, s[2])) {
      continue;
    }
    const float area =
        (s[2].y - s[0].y) * (s[1].x - s[0].x) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
    if (face.material->two_sided == 0 && area < 0.0f) continue;
    ++r.reached.triangles[static_cast<std::size_t>(face.material->shading)];
    r.reached.unclipped += !clipping;
    plain_triangle(r, face, p, s);
  }
}

void plain_object(Plain& r, const Camera& camera, MeshObject& object, std::size_t index) {
  Matrix4 rx, ry, rz;
  matrix_rotation_x(rx, object.rotation.x);
  matrix_rotation_y(ry, object.rotation.y);
  matrix_rotation_z(rz, object.rotation.z);
  TransformMatrix rotation{matrix_multiply(matrix_multiply(rx, ry), rz)};
  TransformMatrix scale{kMatrixIdentity}, translation{kMatrixIdentity};
  matrix_set_scale(scale.matrix, object.scale);
  matrix_set_translation(translation.matrix, object.translation);
  TransformMatrix normals{matrix_multiply(rotation.matrix, camera.view_rotation.matrix)};
  for (TransformMatrix* m : {&rotation, &scale, &translation, &normals}) matrix_prepare(*m);

  bool clipping = true;
  if (object.box_test != 0 && !r.scene.effect_points.empty()) {
    MeshObject& box = *object.bounds;
    for (Vertex& v : box.vertices) {
      v.view_position = to_camera(r, rotation, scale, translation, v.position, object.pivot);
    }
    int outside = 0, inside = 0;
    for (const Face& f : box.faces) {
      for (const FrustumPlane& plane : r.scene.frustum.planes) {
        const FrustumSide side =
            frustum_classify_triangle(f.vertex[0]->view_position, f.vertex[1]->view_position,
                                      f.vertex[2]->view_position, plane);
        outside += side == kFrustumOutside;
        inside += side == kFrustumInside;
      }
    }
    if (outside == 60) return;
    if (inside == 60) clipping = false;
  }
  for (Vertex& v : object.vertices) {
    const Vec4 q = to_camera(r, rotation, scale, translation, v.position, object.pivot);
    v.view_position = q;
    v.view_normal = transform_point(normals, v.normal);
    for (std::size_t k = 0; k < r.scene.effect_points.size(); ++k) {
      if (k == index) continue;
      const Vec4& centre = r.scene.effect_points[k]->view_position;
      const Vec4 d = vector_sub(q, centre);
      const double l2 = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y +
                        static_cast<double>(d.z) * d.z;
      const double s = l2 != 0.0 ? r.scene.effect_points[k]->strength / l2 + 1.0 : 1.0;
      v.view_position = {static_cast<float>(centre.x + d.x * s),
                         static_cast<float>(centre.y + d.y * s),
                         static_cast<float>(centre.z + d.z * s), static_cast<float>(std::sqrt(l2))};
    }
  }
  if (object.smoothing_passes > 0) mesh_smooth_work_positions(object);
  for (Face& face : object.faces) plain_face(r, face, normals, clipping);
}

void plain_render(Scene& scene, FrameBuffer& frame, DepthBuffer& depth, Reached& reached) {
  const auto last = static_cast<std::int32_t>(scene.cameras.size()) - 1;
  scene.camera_index = std::max(0, std::min(scene.camera_index, last));
  Camera& camera = *scene.cameras[static_cast<std::size_t>(scene.camera_index)];
  camera_update_view(camera);
  Plain r{scene, frame, depth, reached, camera.view_transform, std::trunc(camera.focal)};
  matrix_prepare(r.view);
  for (auto& omni : scene.omni_lights)
    omni->view_position = transform_point(r.view, omni->position);
  for (auto& e : scene.effect_points) e->view_position = transform_point(r.view, e->position);
  for (auto& spot : scene.spot_lights) {
    spot->view_position = transform_point(r.view, spot->position);
    spot->view_target = transform_point(r.view, spot->target);
    const LightDirection axis = compute_light_direction(spot->view_position, spot->view_target);
    spot->view_direction = axis.direction;
    spot->inverse_distance = axis.inverse_distance;
  }
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    if (scene.objects[i]->flags & kObjectVisible) plain_object(r, camera, *scene.objects[i], i);
  }
  const SpritePicture sprite = scene.sprite_map.first<kSpritePixels>();
  for (const auto& object : scene.objects) {
    const Material* m = object->faces.empty() ? nullptr : object->faces[0].material;
    if (m == nullptr || m->shading != kShadingSprites) continue;
    for (const Vertex& v : object->vertices) {
      const Vec4& p = v.view_position;
      if (p.z == 0.0f) continue;
      draw_sprite_additive(sprite, frame, depth, m->sprite_size, m->sprite_size,
                           screen_int(p.x * r.projection / p.z + 320.0f),
                           screen_int(p.y * r.projection / p.z + 200.0f), truncate_to_int32(p.z),
                           pixel_red(m->colour), pixel_green(m->colour), pixel_blue(m->colour));
    }
  }
}

// ---- Random scenes ----------------------------------------------------------------------------

const ShadingType kShadings[] = {kShadingUnset,        kShadingWire,      kShadingLitColour,
                                 kShadingLitLights,    kShadingTexture,   kShadingNormalTexture,
                                 kShadingFlatColour,   kShadingHidden,    kShadingAdditive,
                                 kShadingShadeTexture, kShadingHiddenToo, kShadingFlatNoDepth};

// Noise pictures for the textures and the sprite map, made once for every scene.
struct Pictures {
  std::vector<Pixel32> textures = std::vector<Pixel32>(kTexturePixels * std::size(kShadings));
  std::vector<std::uint8_t> sprite_map = std::vector<std::uint8_t>(kSpritePixels);
  Pictures() {
    std::mt19937 random(5);
    for (Pixel32& t : textures) t = static_cast<Pixel32>(random());
    for (std::uint8_t& s : sprite_map) s = static_cast<std::uint8_t>(random());
  }
};

struct RandomScene {
  std::mt19937 random;
  std::unique_ptr<Scene> scene = scene_create();

  float uniform(float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(pick(0, 255)); }

  // A big scene has one object of a grid of 130 x 130 corners, more faces than the renderer
  // takes whole.
  enum Size { kSmall, kBig };

  RandomScene(unsigned seed, const Pictures& pictures, Size size = kSmall) : random(seed) {
    const int focal = pick(0, 2) == 0 ? pick(120, 600) : 256;
    scene_add_camera(*scene, "eye", pick(-400, 400), pick(-300, 300), pick(-500, 100),
                     pick(-60, 60), pick(-60, 60), pick(-60, 60), focal);
    Camera& camera = *scene->cameras[0];
    if (pick(0, 1)) camera.focal += 0.75f;  // the projection truncates it
    camera.angle_z = uniform(-0.5f, 0.5f);
    camera.angle_x = uniform(-0.2f, 0.2f);
    scene->ambient = pixel_rgb(byte(), byte(), byte());
    for (int n = pick(0, 2); n > 0; --n) {
      scene_add_omni_light(*scene, "o", pick(-500, 500), pick(-500, 500), pick(-500, 500), byte(),
                           byte(), byte(), 1000.0f);
    }
    for (int n = pick(0, 2); n > 0; --n) {
      const float hotspot = uniform(0.0f, 60.0f);
      scene_add_spot_light(*scene, "s", pick(-500, 500), pick(-500, 500), pick(-500, 500),
                           pick(-50, 50), pick(-50, 50), pick(-50, 50), byte(), byte(), byte(),
                           hotspot, hotspot + uniform(-5.0f, 40.0f));
    }
    if (pick(0, 1)) {
      for (int n = pick(1, 3); n > 0; --n) {
        scene_add_effect_point(*scene, uniform(-200, 200), uniform(-200, 200), uniform(-200, 200),
                               uniform(-3000.0f, 6000.0f));
      }
    }
    std::vector<Material*> materials;
    for (std::size_t i = 0; i < std::size(kShadings); ++i) {
      const ConstPictureBuffer texture =
          ConstPictureBuffer(pictures.textures).subspan(i * kTexturePixels, kTexturePixels);
      for (const std::uint8_t two_sided : {0, 1}) {
        Material& m = scene_add_material(*scene, "m");
        material_set_all(m, kShadings[i], texture, byte(), byte(), byte());
        m.colour |= static_cast<Pixel32>(byte()) << 24;
        m.two_sided = two_sided;
        materials.push_back(&m);
      }
    }
    for (int n = size == kBig ? 1 : pick(1, 3); n > 0; --n) add_object(materials, size);
    // An object of vertex sprites, drawn or not in the main pass.
    Material& sprites = scene_add_material(*scene, "sprites");
    material_set_type_colour(sprites, kShadingSprites, byte(), byte(), byte());
    material_set_sprite_size(sprites, pick(1, 30));
    MeshObject& stars = add_object({&sprites});
    if (pick(0, 1)) stars.flags &= static_cast<std::uint8_t>(~kObjectVisible);
    scene->sprite_map = pictures.sprite_map;
  }

  // A bent grid whose faces share their corners as a loaded mesh's do, with a few faces between
  // random corners and a few with a repeated corner; placed so that it reaches across the
  // frustum's planes and now and then behind the camera. Up to about 700 faces, so that an object
  // spans several of the renderer's blocks of faces.
  MeshObject& add_object(const std::vector<Material*>& materials, Size size = kSmall) {
    auto object = object_create();
    constexpr int kBigCorners = 130;
    const int columns = size == kBig ? kBigCorners : pick(2, 30);
    const int rows = size == kBig ? kBigCorners : pick(2, 13);
    const float spacing = size == kBig ? uniform(1.0f, 8.0f) : uniform(5.0f, 60.0f);
    const float bend = uniform(-0.02f, 0.02f);
    const float jitter = uniform(0.0f, spacing / 3);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        Vertex v{};
        const float x = (c - columns / 2.0f) * spacing + uniform(-jitter, jitter);
        const float y = (r - rows / 2.0f) * spacing + uniform(-jitter, jitter);
        v.position = {x, y, bend * (x * x + y * y) + uniform(-jitter, jitter), 0.0f};
        v.u = byte();
        v.v = byte();
        v.lit_colour = static_cast<Pixel32>(random());
        object->vertices.push_back(v);
      }
    }
    const auto face = [&](int a, int b, int c) {
      Face f = face_create();
      f.index = {a, b, c};
      f.flags = static_cast<std::uint16_t>(pick(0, 7));
      f.material =
          materials[static_cast<std::size_t>(pick(0, static_cast<int>(materials.size()) - 1))];
      f.lit_colour = static_cast<Pixel32>(random());
      object->faces.push_back(f);
    };
    for (int r = 0; r + 1 < rows; ++r) {
      for (int c = 0; c + 1 < columns; ++c) {
        const int a = r * columns + c, b = a + 1, d = a + columns, e = d + 1;
        if (pick(0, 1))
          face(a, b, e), face(a, e, d);
        else
          face(a, e, b), face(a, d, e);  // the other winding: culled unless two-sided
      }
    }
    const int count = static_cast<int>(object->vertices.size());
    for (int n = pick(0, 6); n > 0; --n)
      face(pick(0, count - 1), pick(0, count - 1), pick(0, count - 1));
    if (pick(0, 2) == 0) face(0, 0, pick(0, count - 1));
    mesh_link_faces(*object);
    mesh_compute_normals(*object);
    mesh_compute_pivot(*object);
    mesh_build_bounds(*object);
    object->rotation = {uniform(-3.2f, 3.2f), uniform(-3.2f, 3.2f), uniform(-3.2f, 3.2f), 0.0f};
    object->scale = {uniform(0.5f, 2.0f), uniform(0.5f, 2.0f), uniform(0.5f, 2.0f), 0.0f};
    object->translation = {uniform(-250, 250), uniform(-250, 250), uniform(-250, 350), 0.0f};
    object->box_test = static_cast<std::uint8_t>(pick(0, 1));
    object->smoothing_passes = pick(0, 3) == 0 ? pick(1, 2) : 0;
    scene->objects.push_back(std::move(object));
    return *scene->objects.back();
  }
};

// Everything either renderer writes besides the two buffers, bit for bit.
std::vector<std::uint32_t> work_fields(const Scene& scene) {
  std::vector<std::uint32_t> fields;
  const auto add = [&](const Vec4& v) {
    for (const float f : {v.x, v.y, v.z, v.w}) fields.push_back(std::bit_cast<std::uint32_t>(f));
  };
  for (const auto& object : scene.objects) {
    for (const Vertex& v : object->vertices) {
      add(v.view_position);
      add(v.view_normal);
      fields.push_back(v.lit_colour);
    }
    for (const Face& f : object->faces) {
      add(f.view_normal);
      fields.push_back(f.lit_colour);
    }
    for (const Vertex& v : object->bounds->vertices) add(v.view_position);
  }
  return fields;
}

struct Buffers {
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
  std::unique_ptr<DepthBuffer> depth = std::make_unique<DepthBuffer>();
};

// The scene drawn by the renderer and then, from the same work fields, by the plain path, whose
// work fields it keeps; returns the renderer's. Each starts from the same work fields, so what one
// leaves unwritten the other must leave unwritten too.
std::vector<std::uint32_t> render_both(Scene& scene, Buffers& engine, Buffers& plain,
                                       Reached& reached) {
  std::vector<Pixel32> faces_lit, vertices_lit;
  for (const auto& object : scene.objects) {
    for (const Face& f : object->faces) faces_lit.push_back(f.lit_colour);
    for (const Vertex& v : object->vertices) vertices_lit.push_back(v.lit_colour);
  }
  for (Buffers* b : {&engine, &plain}) {
    for (std::size_t i = 0; i < b->frame->size(); ++i)
      (*b->frame)[i] = static_cast<Pixel32>(i * 40503u);
    b->depth->fill(kDepthEmpty);
  }
  EXPECT_TRUE(succeeded(scene_render(scene, *engine.frame, *engine.depth)));
  const std::vector<std::uint32_t> engine_fields = work_fields(scene);
  std::size_t fi = 0, vi = 0;
  for (const auto& object : scene.objects) {
    for (Face& f : object->faces) f.lit_colour = faces_lit[fi++];
    for (Vertex& v : object->vertices) v.lit_colour = vertices_lit[vi++];
  }
  plain_render(scene, *plain.frame, *plain.depth, reached);
  return engine_fields;
}

TEST(SceneRenderReference, RandomScenesMatchThePlainPerFacePath) {
  Reached reached;
  const Pictures pictures;
  Buffers engine, plain;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    RandomScene s(seed, pictures);
    const std::vector<std::uint32_t> engine_fields = render_both(*s.scene, engine, plain, reached);
    ASSERT_EQ(work_fields(*s.scene), engine_fields) << "seed " << seed;
    ASSERT_EQ(*engine.frame, *plain.frame) << "seed " << seed;
    ASSERT_EQ(*engine.depth, *plain.depth) << "seed " << seed;
  }
  // The near plane cuts nothing the four side planes have kept.
  for (int k = 0; k < kFrustumNear; ++k) EXPECT_GT(reached.cut[k], 100) << "plane " << k;
  EXPECT_GT(reached.unclipped, 100);
  for (const ShadingType shading : kShadings) {
    const bool drawn =
        shading != kShadingUnset && shading != kShadingHidden && shading != kShadingHiddenToo;
    if (drawn) {
      EXPECT_GT(reached.triangles[shading], 1000) << "shading " << shading;
    }
  }
}

// One object of more faces than the renderer takes whole, drawn run by run, its corners shared
// across the runs' borders by faces lit, clipped and drawn in different runs.
TEST(SceneRenderReference, AMeshTakenInRunsMatchesThePlainPerFacePath) {
  Reached reached;
  const Pictures pictures;
  Buffers engine, plain;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    RandomScene s(seed, pictures, RandomScene::kBig);
    ASSERT_GT(s.scene->objects.front()->faces.size(), 32768u);
    const std::vector<std::uint32_t> engine_fields = render_both(*s.scene, engine, plain, reached);
    ASSERT_EQ(work_fields(*s.scene), engine_fields) << "seed " << seed;
    ASSERT_EQ(*engine.frame, *plain.frame) << "seed " << seed;
    ASSERT_EQ(*engine.depth, *plain.depth) << "seed " << seed;
  }
  EXPECT_GT(reached.cut[kFrustumLeft] + reached.cut[kFrustumRight], 100);
  for (const ShadingType shading : {kShadingLitColour, kShadingLitLights, kShadingAdditive,
                                    kShadingShadeTexture, kShadingTexture}) {
    EXPECT_GT(reached.triangles[shading], 1000) << "shading " << shading;
  }
}

// ---- Where the renderer says it wrote depths ----------------------------------------------------

std::int64_t claimed_entries(const DepthExtent& drawn) {
  std::int64_t claimed = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    const auto row = static_cast<std::size_t>(y);
    claimed += std::max(0, drawn.end[row] - drawn.first[row]);
  }
  return claimed;
}

bool all_empty(const DepthBuffer& depth) {
  return std::all_of(depth.begin(), depth.end(), [](std::int32_t z) { return z == kDepthEmpty; });
}

// Every depth a random scene writes lies in the record the renderer keeps, and the passes that
// visit only the record do exactly what the passes over the whole buffer do.
TEST(SceneRenderReference, RandomScenesWriteDepthsOnlyWhereTheirRecordSays) {
  const Pictures pictures;
  std::vector<Pixel32> picture(kFramePixels);
  std::mt19937 random(11);
  for (Pixel32& p : picture) p = static_cast<Pixel32>(random());
  Buffers rendered, whole, recorded;
  std::int64_t written = 0, claimed = 0, blurred = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RandomScene s(seed, pictures);
    for (std::size_t i = 0; i < rendered.frame->size(); ++i)
      (*rendered.frame)[i] = static_cast<Pixel32>(i * 40503u);
    rendered.depth->fill(kDepthEmpty);
    DepthExtent drawn;
    ASSERT_TRUE(succeeded(scene_render(*s.scene, *rendered.frame, *rendered.depth, drawn)));
    std::vector<std::int32_t> depths;
    for (int y = 0; y < kFrameHeight; ++y) {
      const auto row = static_cast<std::size_t>(y);
      for (int x = 0; x < kFrameWidth; ++x) {
        const std::int32_t z = (*rendered.depth)[row * kFrameWidth + static_cast<std::size_t>(x)];
        if (z == kDepthEmpty) continue;
        depths.push_back(z);
        ASSERT_TRUE(x >= drawn.first[row] && x < drawn.end[row])
            << "depth at " << x << ", " << y << " outside columns " << drawn.first[row] << " to "
            << drawn.end[row];
      }
    }
    written += static_cast<std::int64_t>(depths.size());
    claimed += claimed_entries(drawn);
    // About half the drawn pixels lie beyond the threshold.
    std::int32_t near = 0;
    if (!depths.empty()) {
      std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
      near = depths[depths.size() / 2];
    }
    blurred +=
        std::count_if(depths.begin(), depths.end(), [&](std::int32_t z) { return z > near; });

    const auto from_rendered = [&](Buffers& b) {
      *b.frame = *rendered.frame;
      *b.depth = *rendered.depth;
    };
    DepthExtent record = drawn;
    from_rendered(whole);
    from_rendered(recorded);
    depth_blur_reset(*whole.frame, *whole.depth, picture, near);
    depth_blur_reset(*recorded.frame, *recorded.depth, record, picture, near);
    ASSERT_EQ(*recorded.frame, *whole.frame);
    ASSERT_TRUE(all_empty(*recorded.depth));
    ASSERT_EQ(claimed_entries(record), 0);

    record = drawn;
    from_rendered(whole);
    from_rendered(recorded);
    const auto weight = static_cast<std::uint8_t>(seed * 37);
    depth_fog(*whole.frame, *whole.depth, picture, near, weight);
    depth_fog(*recorded.frame, *recorded.depth, record, picture, near, weight);
    ASSERT_EQ(*recorded.frame, *whole.frame);
    ASSERT_TRUE(all_empty(*recorded.depth));
    ASSERT_EQ(claimed_entries(record), 0);

    record = drawn;
    from_rendered(recorded);
    depth_reset(*recorded.depth, record);
    ASSERT_TRUE(all_empty(*recorded.depth));
    ASSERT_EQ(claimed_entries(record), 0);
  }
  // The scenes draw plenty, most of it blurred or fogged, and the record claims far less than
  // every row whole.
  EXPECT_GT(written, 300 * 1000);
  EXPECT_GT(blurred, written / 3);
  EXPECT_LT(claimed, std::int64_t{300} * kFramePixels / 2);
}

}  // namespace
