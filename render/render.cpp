// One frame of a scene: camera, lights and effect points into camera space; then object by object
// the model transforms, the optional box test, the vertices, and face by face the clipping, the
// fan of triangles, projection, culling, lighting and the filler; last the vertex sprites.
#include "render/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/fatal.h"
#include "core/truncate.h"
#include "core/vector_clones.h"
#include "render/clip.h"
#include "render/lighting.h"
#include "render/projection.h"
#include "scene/frustum.h"
#include "scene/mesh.h"
#include "scene/transform.h"
#include "video/depth_extent.h"
#include "video/line.h"
#include "video/raster.h"
#include "video/sprite.h"

namespace {

// Normal-mapped faces spread a unit normal's x and y over the texture around its middle.
constexpr float kNormalMapScale = 127.0f;
constexpr float kNormalMapCentre = 128.0f;
// Shade textures are read by darkness: full green light reads texel 0, none texel 255.
constexpr int kShadeTexelDark = 255;
// Integer screen positions of lines and sprites are held within this bound, far outside the
// frame: a clipped vertex never comes near it, and a vertex projected from almost depth 0 cannot
// overflow the primitives' arithmetic.
constexpr float kScreenLimit = 16777216.0f;  // 2^24

struct ObjectTransforms {
  TransformMatrix rotation;     // Rx Ry Rz: about x first, then y, then z
  TransformMatrix scale;        // the scale vector on the diagonal
  TransformMatrix translation;  // the translation vector in the fourth column
  TransformMatrix normal;       // rotation, then the camera's view rotation
};

// What one call works with: the view transform, the projection scale and the two polygons the
// clipping steps read and write in turn.
struct RenderPass {
  Scene& scene;
  FrameBuffer& frame;
  DepthBuffer& depth;
  DepthExtent& drawn;  // widened by every depth the pass writes
  TransformMatrix view;
  float projection;  // the camera's focal value truncated toward zero
  ClipPolygon polygon;
  ClipPolygon scratch;
  bool missing_material = false;  // a face without a material had a polygon left to draw
  DepthBox box{};  // around the triangles filled with depth since `drawn` was last widened
};

Camera& current_camera(Scene& scene) {
  const auto last = static_cast<std::int32_t>(scene.cameras.size()) - 1;
  if (scene.camera_index > last) scene.camera_index = last;
  if (scene.camera_index < 0) scene.camera_index = 0;
  return *scene.cameras[static_cast<std::size_t>(scene.camera_index)];
}

void move_lights(Scene& scene, const TransformMatrix& view) {
  for (auto& omni : scene.omni_lights) omni->view_position = transform_point(view, omni->position);
  for (auto& point : scene.effect_points) {
    point->view_position = transform_point(view, point->position);
  }
  for (auto& spot : scene.spot_lights) {
    spot->view_position = transform_point(view, spot->position);
    spot->view_target = transform_point(view, spot->target);
    const LightDirection axis = compute_light_direction(spot->view_position, spot->view_target);
    spot->view_direction = axis.direction;
    spot->inverse_distance = axis.inverse_distance;
  }
}

ObjectTransforms object_transforms(const MeshObject& object, const Camera& camera) {
  Matrix4 rx, ry, rz;
  matrix_rotation_x(rx, object.rotation.x);
  matrix_rotation_y(ry, object.rotation.y);
  matrix_rotation_z(rz, object.rotation.z);
  ObjectTransforms t;
  t.rotation.matrix = matrix_multiply(matrix_multiply(rx, ry), rz);
  matrix_set_scale(matrix_identity(t.scale.matrix), object.scale);
  matrix_set_translation(matrix_identity(t.translation.matrix), object.translation);
  t.normal.matrix = matrix_multiply(t.rotation.matrix, camera.view_rotation.matrix);
  for (TransformMatrix* m : {&t.rotation, &t.scale, &t.translation, &t.normal}) matrix_prepare(*m);
  return t;
}

// Four consecutive records' points, one per lane; past `count` the lanes repeat the last point, so
// that they compute something harmless. Built from the four points directly: lanes stored one by
// one and read back as a vector would wait for the stores.
template <typename Record>
[[gnu::always_inline]] inline FourPoints gather_four(const Record* records, Vec4 Record::*field,
                                                     std::size_t count) {
  const Vec4& a = records[0].*field;
  const Vec4& b = records[count > 1 ? 1 : 0].*field;
  const Vec4& c = records[count > 2 ? 2 : count - 1].*field;
  const Vec4& d = records[count > 3 ? 3 : count - 1].*field;
  return {PointLanes{a.x, b.x, c.x, d.x}, PointLanes{a.y, b.y, c.y, d.y},
          PointLanes{a.z, b.z, c.z, d.z}};
}

template <typename Record>
[[gnu::always_inline]] inline void scatter_four(Record* records, Vec4 Record::*field,
                                                std::size_t count, const FourPoints& p) {
  // A whole block, all but an object's last: with the count known the stores need no loop.
  if (count == 4) {
    for (std::size_t l = 0; l < 4; ++l) records[l].*field = {p.x[l], p.y[l], p.z[l], 0.0f};
    return;
  }
  for (std::size_t l = 0; l < count; ++l) records[l].*field = {p.x[l], p.y[l], p.z[l], 0.0f};
}

// Eight vertices side by side, one per lane of each vector.
constexpr std::size_t kScreenLanes = 8;
using ScreenLanes = float __attribute__((vector_size(sizeof(float) * kScreenLanes)));
using ScreenMask = std::int32_t __attribute__((vector_size(sizeof(float) * kScreenLanes)));

// What the screens of a pass's vertices depend on besides their camera-space positions.
struct ScreenSetup {
  const FrustumPlane* planes;  // the frustum's, in plane order
  float projection;
  bool clipping;  // sides of the planes wanted; without, every vertex counts as inside
};

// The side of every frustum plane and the screen position of eight vertices at camera-space
// positions x, y, z, of which the first `count` are written; the vertices still unlit. Each lane
// does what frustum_plane_distance and project do for its vertex, in their order.
[[gnu::always_inline]] inline void write_screens(const ScreenSetup& setup, const ScreenLanes& x,
                                                 const ScreenLanes& y, const ScreenLanes& z,
                                                 VertexScreen* screens, std::size_t count) {
  ScreenMask outside{}, behind{};
  if (setup.clipping) {
    for (int k = 0; k < kFrustumPlaneCount; ++k) {
      const FrustumPlane& plane = setup.planes[k];
      const ScreenLanes d = plane.a * x + plane.b * y + plane.c * z - static_cast<float>(plane.d);
      const std::int32_t bit = 1 << k;
      outside |= (d >= 0.0f) ? 0 : bit;
      behind |= (d < 0.0f) ? bit : 0;
    }
  }
  // Depth 0 or behind the camera, or a screen position that is not finite: none.
  const ScreenMask in_front = z > 0.0f;
  ScreenLanes sx, sy;
  project_corner_into(setup.projection, x, y, z, sx, sy);
  constexpr std::int32_t kMagnitude = 0x7fffffff, kInfinity = 0x7f800000;
  const ScreenMask finite = ((__builtin_bit_cast(ScreenMask, sx) & kMagnitude) < kInfinity) &
                            ((__builtin_bit_cast(ScreenMask, sy) & kMagnitude) < kInfinity);
  const ScreenLanes zero{};
  const ScreenLanes out_x = in_front ? sx : zero;
  const ScreenLanes out_y = in_front ? sy : zero;
  const ScreenLanes out_z = in_front ? z : zero;
  const ScreenMask projected = in_front & finite;
  for (std::size_t l = 0; l < count; ++l) {
    VertexScreen& screen = screens[l];
    screen.x = out_x[l];
    screen.y = out_y[l];
    screen.z = out_z[l];
    screen.outside = static_cast<std::uint8_t>(outside[l]);
    screen.behind = static_cast<std::uint8_t>(behind[l]);
    screen.projected = static_cast<std::uint8_t>(projected[l] & 1);
    screen.lit = 0;
  }
}

ScreenSetup screen_setup(const RenderPass& pass, bool clipping) {
  return {pass.scene.frustum.planes.data(), pass.projection, clipping};
}

// Vertices i up to i + kScreenLanes of a list of n (fewer at its end) as two blocks of four, the
// passes' unit. Without a second block the first stands in for it: computed, never stored.
template <typename Record>
struct TwoBlocks {
  std::size_t count;      // vertices in both blocks
  Record* block[2];
  std::size_t counts[2];  // of each block, the stand-in's the first's
  bool second;            // whether the second block is a block of its own
};

template <typename Record>
TwoBlocks<Record> two_blocks(Record* records, std::size_t i, std::size_t n) {
  const std::size_t count = std::min(kScreenLanes, n - i);
  const std::size_t first = std::min<std::size_t>(4, count);
  const bool second = count > first;
  return {count,
          {records + i, records + i + (second ? 4 : 0)},
          {first, second ? count - first : first},
          second};
}

// The screens of two blocks' points, side by side in the vectors of eight.
[[gnu::always_inline]] inline void write_block_screens(const ScreenSetup& setup,
                                                       const FourPoints (&p)[2],
                                                       VertexScreen* screens, std::size_t count) {
  const ScreenLanes x = __builtin_shufflevector(p[0].x, p[1].x, 0, 1, 2, 3, 4, 5, 6, 7);
  const ScreenLanes y = __builtin_shufflevector(p[0].y, p[1].y, 0, 1, 2, 3, 4, 5, 6, 7);
  const ScreenLanes z = __builtin_shufflevector(p[0].z, p[1].z, 0, 1, 2, 3, 4, 5, 6, 7);
  write_screens(setup, x, y, z, screens, count);
}

// The screens of an object's vertices once their camera-space positions are final, where the
// effect points or the smoothing moved them after the camera-space pass.
DIMSK_VECTOR_CLONES void prepare_screens(const RenderPass& pass, MeshObject& object,
                                         bool clipping) {
  const ScreenSetup setup = screen_setup(pass, clipping);
  const std::size_t n = object.vertices.size();
  const Vertex* const vertices = object.vertices.data();
  VertexScreen* const screens = object.screen.data();
  for (std::size_t i = 0; i < n; i += kScreenLanes) {
    const TwoBlocks b = two_blocks(vertices, i, n);
    const FourPoints p[2] = {gather_four(b.block[0], &Vertex::view_position, b.counts[0]),
                             gather_four(b.block[1], &Vertex::view_position, b.counts[1])};
    write_block_screens(setup, p, screens + i, b.count);
  }
}

// What the pass over an object's vertices does besides moving their positions.
struct VertexExtras {
  const TransformMatrix* normal = nullptr;  // the vertex normals into camera space too
  const ScreenSetup* screens = nullptr;     // and the screens, the positions being final
};

// Every vertex position into camera space: rotation and scale about the pivot, then translation,
// then the view, each step rounding to single precision. Four vertices to a vector, all four steps
// in registers, two such blocks at a time; what else the vertices need is done on the block while
// it is at hand.
DIMSK_VECTOR_CLONES void move_to_camera_space(MeshObject& object, const ObjectTransforms& t,
                                              const TransformMatrix& view, const Vec4& pivot,
                                              const VertexExtras& extras) {
  // Local: stores through the vertex list cannot change them, so they stay put.
  TransformSpread rotation, scale, translation, camera, normal;
  transform_spread(t.rotation, rotation);
  transform_spread(t.scale, scale);
  transform_spread(t.translation, translation);
  transform_spread(view, camera);
  if (extras.normal != nullptr) transform_spread(*extras.normal, normal);
  const PointLanes pivot_x = PointLanes{} + pivot.x, pivot_y = PointLanes{} + pivot.y,
                   pivot_z = PointLanes{} + pivot.z;
  const std::size_t n = object.vertices.size();
  Vertex* const vertices = object.vertices.data();
  VertexScreen* const screens = object.screen.data();
  // One block's steps wait for each other; the other block's fill the gaps.
  for (std::size_t i = 0; i < n; i += kScreenLanes) {
    const TwoBlocks b = two_blocks(vertices, i, n);
    FourPoints p[2] = {gather_four(b.block[0], &Vertex::position, b.counts[0]),
                       gather_four(b.block[1], &Vertex::position, b.counts[1])};
    for (FourPoints& q : p) {
      q.x -= pivot_x;
      q.y -= pivot_y;
      q.z -= pivot_z;
    }
    for (FourPoints& q : p) transform_four_points(rotation, q);
    for (FourPoints& q : p) transform_four_points(scale, q);
    for (FourPoints& q : p) {
      q.x += pivot_x;
      q.y += pivot_y;
      q.z += pivot_z;
    }
    for (FourPoints& q : p) transform_four_points(translation, q);
    for (FourPoints& q : p) transform_four_points(camera, q);
    const int blocks = b.second ? 2 : 1;
    for (int k = 0; k < blocks; ++k)
      scatter_four(b.block[k], &Vertex::view_position, b.counts[k], p[k]);
    if (extras.normal != nullptr) {
      for (int k = 0; k < 2; ++k) {
        FourPoints normals = gather_four(b.block[k], &Vertex::normal, b.counts[k]);
        transform_four_points(normal, normals);
        if (k < blocks) scatter_four(b.block[k], &Vertex::view_normal, b.counts[k], normals);
      }
    }
    if (extras.screens != nullptr) write_block_screens(*extras.screens, p, screens + i, b.count);
  }
}

// Faces first up to last's normals into camera space: the face's own lighting reads them, and
// they are left for whoever draws the normals after the frame.
DIMSK_VECTOR_CLONES void move_face_normals(Face* faces, std::size_t first, std::size_t last,
                                           const TransformMatrix& normal) {
  TransformSpread spread;
  transform_spread(normal, spread);
  for (std::size_t i = first; i < last; i += 4) {
    const std::size_t count = std::min<std::size_t>(4, last - i);
    FourPoints p = gather_four(faces + i, &Face::normal, count);
    transform_four_points(spread, p);
    scatter_four(faces + i, &Face::view_normal, count, p);
  }
}

// Every effect point but the one whose index is the object's moves the vertex, each starting
// again from the undeformed position: the last of them in list order decides alone.
const EffectPoint* deciding_effect_point(const Scene& scene, std::size_t object_index) {
  for (std::size_t k = scene.effect_points.size(); k-- > 0;) {
    if (k != object_index) return scene.effect_points[k].get();
  }
  return nullptr;
}

// Pushes p away from the point by strength / l^2 of its offset d; l is kept in p.w.
void apply_effect_point(Vec4& p, const EffectPoint& point) {
  const Vec4& centre = point.view_position;
  const Vec4 d = vector_sub(p, centre);
  const double l2 = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y +
                    static_cast<double>(d.z) * d.z;
  p.w = static_cast<float>(std::sqrt(l2));
  const double s = l2 != 0.0 ? point.strength / l2 + 1.0 : 1.0;
  p.x = static_cast<float>(centre.x + d.x * s);
  p.y = static_cast<float>(centre.y + d.y * s);
  p.z = static_cast<float>(centre.z + d.z * s);
}

bool corners_valid(const Face& face, std::size_t vertex_count) {
  for (const std::int32_t index : face.index) {
    if (index < 0 || static_cast<std::size_t>(index) >= vertex_count) return false;
  }
  return true;
}

enum class BoxSide { kOutside, kInside, kStraddling };

// Classifies the object's bounding box, whose corners are moved like the mesh's vertices but
// without normals and effect points. Outside only when every box face is outside every plane;
// inside when every one is inside every plane.
BoxSide box_side(MeshObject& bounds, const ObjectTransforms& t, const TransformMatrix& view,
                 const Vec4& pivot, const ViewFrustum& frustum) {
  if (bounds.faces.empty()) return BoxSide::kStraddling;
  move_to_camera_space(bounds, t, view, pivot, {});
  bool all_outside = true;
  bool all_inside = true;
  for (const Face& face : bounds.faces) {
    if (!corners_valid(face, bounds.vertices.size())) return BoxSide::kStraddling;
    const Vec4& p0 = bounds.vertices[static_cast<std::size_t>(face.index[0])].view_position;
    const Vec4& p1 = bounds.vertices[static_cast<std::size_t>(face.index[1])].view_position;
    const Vec4& p2 = bounds.vertices[static_cast<std::size_t>(face.index[2])].view_position;
    for (const FrustumPlane& plane : frustum.planes) {
      const FrustumSide side = frustum_classify_triangle(p0, p1, p2, plane);
      if (side != kFrustumOutside) all_outside = false;
      if (side != kFrustumInside) all_inside = false;
    }
  }
  if (all_outside) return BoxSide::kOutside;
  return all_inside ? BoxSide::kInside : BoxSide::kStraddling;
}

ClipVariant clip_variant(const Material* material) {
  if (material == nullptr) return ClipVariant::kPositions;
  switch (material->shading) {
    case kShadingTexture: return ClipVariant::kMapping;
    case kShadingNormalTexture:
    case kShadingShadeTexture: return ClipVariant::kNormals;
    default: return ClipVariant::kPositions;
  }
}

bool draws_faces(ShadingType shading) {
  switch (shading) {
    case kShadingWire:
    case kShadingLitColour:
    case kShadingLitLights:
    case kShadingTexture:
    case kShadingNormalTexture:
    case kShadingFlatColour:
    case kShadingAdditive:
    case kShadingShadeTexture:
    case kShadingFlatNoDepth: return true;
    default: return false;
  }
}

bool reads_texture(ShadingType shading) {
  return shading == kShadingTexture || shading == kShadingNormalTexture ||
         shading == kShadingShadeTexture;
}

// x and y on screen, the camera-space depth undivided. A point at depth 0 or behind the camera
// (only the unclipped path can bring one here) has no screen position: false.
bool project(float projection, const Vec4& p, ScreenVertex& out) {
  if (!(p.z > 0.0f)) return false;
  const ScreenPoint screen = project_corner(projection, p);
  out.x = screen.x;
  out.y = screen.y;
  out.z = p.z;
  return std::isfinite(out.x) && std::isfinite(out.y);
}

int screen_int(float value) {
  if (!(value > -kScreenLimit)) value = -kScreenLimit;  // NaN too
  if (value > kScreenLimit) value = kScreenLimit;
  return truncate_to_int32(value);
}

void draw_edge(RenderPass& pass, const ScreenVertex& from, const ScreenVertex& to,
               Pixel32 colour) {
  const int x0 = screen_int(from.x), y0 = screen_int(from.y);
  const int x1 = screen_int(to.x), y1 = screen_int(to.y);
  depth_extent_widen_line(pass.drawn, x0, y0, x1, y1);
  draw_line_depth(x0, y0, truncate_to_int32(from.z), x1, y1, truncate_to_int32(to.z), colour,
                  pass.frame, pass.depth);
}

// The parts of one face's drawing that depend on the face alone, worked out once, at its first
// triangle that passes culling.
struct FaceDrawing {
  MeshObject& object;
  Face& face;
  const Material& material;
  bool lit = false;
};

void light_once(const Scene& scene, FaceDrawing& d) {
  if (d.lit) return;
  d.lit = true;
  switch (d.material.shading) {
    case kShadingLitColour:
    case kShadingAdditive: light_face_material(scene, d.face); break;
    case kShadingLitLights: light_face_lights(scene, d.face); break;
    case kShadingShadeTexture:
      // A vertex's light depends on the vertex alone: the first face to draw it lights it for
      // every other face that shares it this frame.
      for (const std::int32_t index : d.face.index) {
        VertexScreen& screen = d.object.screen[static_cast<std::size_t>(index)];
        if (screen.lit != 0) continue;
        light_vertex(scene, d.object.vertices[static_cast<std::size_t>(index)]);
        screen.lit = 1;
      }
      break;
    default: break;
  }
}

[[gnu::always_inline]] inline void add_to_box(RenderPass& pass, const ScreenVertex s[3]) {
  for (int k = 0; k < 3; ++k) pass.box.add(s[k]);
}

// Draws fan triangle (V0, V1, V2) made of vertices p[0..2], already projected into s. The
// vertices are a clipped polygon's, whose normal field holds the camera-space normal, or the
// mesh's own, which keep it in view_normal: `normal` names the field.
void draw_triangle(RenderPass& pass, FaceDrawing& d, const Vertex* const p[3],
                   Vec4 Vertex::*normal, ScreenVertex s[3]) {
  light_once(pass.scene, d);
  const Material& material = d.material;
  switch (material.shading) {
    case kShadingWire:
      if (d.face.flags & kFaceEdgeAB) draw_edge(pass, s[0], s[1], material.colour);
      if (d.face.flags & kFaceEdgeBC) draw_edge(pass, s[1], s[2], material.colour);
      if (d.face.flags & kFaceEdgeCA) draw_edge(pass, s[2], s[0], material.colour);
      return;
    case kShadingLitColour:
    case kShadingLitLights:
      add_to_box(pass, s);
      fill_flat_depth(s[0], s[1], s[2], d.face.lit_colour, pass.frame, pass.depth);
      return;
    case kShadingFlatColour:
      add_to_box(pass, s);
      fill_flat_depth(s[0], s[1], s[2], material.colour, pass.frame, pass.depth);
      return;
    case kShadingAdditive: fill_additive(s[0], s[1], s[2], d.face.lit_colour, pass.frame); return;
    case kShadingFlatNoDepth: fill_flat(s[0], s[1], s[2], material.colour, pass.frame); return;
    case kShadingTexture:
      for (int k = 0; k < 3; ++k) {
        s[k].u = static_cast<float>(p[k]->u);
        s[k].v = static_cast<float>(p[k]->v);
      }
      break;
    case kShadingNormalTexture:
      for (int k = 0; k < 3; ++k) {
        s[k].u = (p[k]->*normal).x * kNormalMapScale + kNormalMapCentre;
        s[k].v = (p[k]->*normal).y * kNormalMapScale + kNormalMapCentre;
      }
      break;
    case kShadingShadeTexture:
      // The face's own corners, whichever fan triangle this is.
      for (int k = 0; k < 3; ++k) {
        const Vertex& corner = d.object.vertices[static_cast<std::size_t>(d.face.index[k])];
        s[k].u = s[k].v = static_cast<float>(kShadeTexelDark - pixel_green(corner.lit_colour));
      }
      break;
    default: return;
  }
  add_to_box(pass, s);
  fill_textured_depth(s[0], s[1], s[2], material.texture.first<kTexturePixels>(), pass.frame,
                      pass.depth);
}

// The material of a face with a polygon left to draw; a face without one is marked in the pass.
// Null then, and when the material draws nothing in this pass, or would read a texture it lacks.
const Material* drawn_material(RenderPass& pass, const Face& face) {
  if (face.material == nullptr) {
    pass.missing_material = true;
    return nullptr;
  }
  const Material& material = *face.material;
  if (!draws_faces(material.shading)) return nullptr;
  if (reads_texture(material.shading) && material.texture.size() < kTexturePixels) return nullptr;
  return &material;
}

// A single-sided material skips a triangle of negative screen area; zero area is drawn.
// The corners are anything with a screen x and y: a fan triangle's or the cached vertex screens.
template <typename Corner>
bool culled(const Material& material, const Corner& s0, const Corner& s1, const Corner& s2) {
  if (material.two_sided) return false;
  return (s2.y - s0.y) * (s1.x - s0.x) - (s1.y - s0.y) * (s2.x - s0.x) < 0.0f;
}

// A face with a corner outside some plane: clipped, cut into a fan, each triangle projected.
void draw_crossing_face(RenderPass& pass, MeshObject& object, Face& face,
                        const VertexScreen* const corners[3]) {
  // Planes with every corner inside leave the polygon as it is, so the first plane with a corner
  // outside is the first to change it; with all three corners behind that plane nothing is left.
  const unsigned outside = corners[0]->outside | corners[1]->outside | corners[2]->outside;
  const unsigned first = outside & (0u - outside);
  if ((corners[0]->behind & corners[1]->behind & corners[2]->behind & first) != 0) return;
  for (int k = 0; k < 3; ++k) {
    const Vertex& corner = object.vertices[static_cast<std::size_t>(face.index[k])];
    Vertex& p = pass.polygon.vertices[static_cast<std::size_t>(k)];
    p.position = corner.view_position;
    p.normal = corner.view_normal;
    p.u = corner.u;
    p.v = corner.v;
  }
  pass.polygon.count = 3;
  const ClipPolygon& polygon = clip_to_frustum(pass.polygon, pass.scratch, pass.scene.frustum,
                                               clip_variant(face.material));
  if (polygon.count < 3) return;
  const Material* material = drawn_material(pass, face);
  if (material == nullptr) return;

  FaceDrawing drawing{object, face, *material};
  for (int r = 0; r < polygon.count - 2; ++r) {
    const Vertex* const p[3] = {&polygon.vertices[0], &polygon.vertices[r + 1],
                                &polygon.vertices[r + 2]};
    ScreenVertex s[3] = {};
    if (!project(pass.projection, p[0]->position, s[0]) ||
        !project(pass.projection, p[1]->position, s[1]) ||
        !project(pass.projection, p[2]->position, s[2])) {
      continue;
    }
    if (culled(*material, s[0], s[1], s[2])) continue;
    draw_triangle(pass, drawing, p, &Vertex::normal, s);
  }
}

// How a planned face reaches the frame, kept in the low bits of its entry in the face order.
enum FaceRoute : std::uint32_t {
  kRouteWhole = 0,    // inside every plane or not clipped: the face itself, projected per vertex
  kRouteCrossing = 1  // a corner outside some plane: clipped, cut into a fan
};
constexpr std::uint32_t kRouteBits = 1;
constexpr std::uint32_t kRouteMask = (1u << kRouteBits) - 1;

// The screens are the object's list, taken out once by the loops: the byte stores of the lit flags
// may alias anything, so the list's data pointer would be read again after each of them.
std::array<const VertexScreen*, 3> corner_screens(const VertexScreen* screens, const Face& face) {
  return {&screens[static_cast<std::size_t>(face.index[0])],
          &screens[static_cast<std::size_t>(face.index[1])],
          &screens[static_cast<std::size_t>(face.index[2])]};
}

void whole_face_screen(const std::array<const VertexScreen*, 3>& corners, ScreenVertex s[3]) {
  for (int k = 0; k < 3; ++k) {
    s[k].x = corners[k]->x;
    s[k].y = corners[k]->y;
    s[k].z = corners[k]->z;
  }
}

// The corners' camera-space positions, which the face's lighting reads soon after the plan.
void fetch_corners(const Face& face) {
  for (const Vertex* corner : face.vertex) __builtin_prefetch(&corner->view_position);
}

// The verdict on the material of the faces last planned, kept from one run of faces to the next:
// faces of one material follow each other.
struct MaterialVerdict {
  const Material* material = nullptr;
  const Material* drawn = nullptr;
};

// Faces first up to last, and the end of the run after them, which only a plan that fetches
// ahead reads: a mesh taken whole leaves its faces in the caches from step to step.
struct FaceRun {
  std::size_t first;
  std::size_t last;
  std::size_t next_last;
};

constexpr std::size_t kCacheLine = 64;

// Plans a run of faces: which are drawn and how, in face order, and what of their lighting can be
// worked out before any is drawn, since it depends on the face or the vertex alone. The next
// run's faces, and the corners the lighting is about to read, are fetched meanwhile; built apart
// for a mesh taken whole, whose faces then go without the tests.
template <bool kFetch>
void plan_faces(RenderPass& pass, MeshObject& object, bool clipping, const FaceRun& faces_run,
                MaterialVerdict& verdict) {
  const std::size_t first = faces_run.first, last = faces_run.last;
  FaceWork& work = object.face_work;
  work.order.clear();
  work.material_lit.clear();
  work.lights_lit.clear();
  work.vertices_lit.clear();
  const std::size_t vertex_count = object.vertices.size();
  const Material* last_material = verdict.material;
  const Material* last_drawn = verdict.drawn;
  VertexScreen* const screens = object.screen.data();
  Face* const faces = object.faces.data();
  const std::size_t run = last - first;
  for (std::size_t i = first; i < last; ++i) {
    Face& face = faces[i];
    // The next run's faces, face by face, so that they are at hand when their normals are moved:
    // the bytes at 0, 64 and the end meet every cache line a face touches.
    if (kFetch && i + run < faces_run.next_last) {
      const char* ahead = reinterpret_cast<const char*>(faces + i + run);
      __builtin_prefetch(ahead, 1);
      __builtin_prefetch(ahead + kCacheLine, 1);
      __builtin_prefetch(ahead + sizeof(Face) - 1, 1);
    }
    if (!corners_valid(face, vertex_count)) continue;
    const auto entry = [i](FaceRoute route) {
      return static_cast<std::uint32_t>(i) << kRouteBits | route;
    };
    const std::array<const VertexScreen*, 3> corners = corner_screens(screens, face);
    if (clipping && (corners[0]->outside | corners[1]->outside | corners[2]->outside) != 0) {
      work.order.push_back(entry(kRouteCrossing));
      continue;
    }
    // The verdict is kept while the material lasts.
    if (face.material != last_material || face.material == nullptr) {
      last_material = face.material;
      last_drawn = drawn_material(pass, face);
    }
    const Material* material = last_drawn;
    if (material == nullptr) continue;
    if (!corners[0]->projected || !corners[1]->projected || !corners[2]->projected) continue;
    // Straight from the screen records: a copy on the stack would be read back at once.
    if (culled(*material, *corners[0], *corners[1], *corners[2])) continue;
    work.order.push_back(entry(kRouteWhole));
    switch (material->shading) {
      case kShadingLitColour:
      case kShadingAdditive:
        work.material_lit.push_back(&face);
        if constexpr (kFetch) fetch_corners(face);
        break;
      case kShadingLitLights:
        work.lights_lit.push_back(&face);
        if constexpr (kFetch) fetch_corners(face);
        break;
      case kShadingShadeTexture:
        for (const std::int32_t index : face.index) {
          VertexScreen& screen = screens[static_cast<std::size_t>(index)];
          if (screen.lit != 0) continue;
          screen.lit = 1;
          Vertex& vertex = object.vertices[static_cast<std::size_t>(index)];
          if constexpr (kFetch) __builtin_prefetch(&vertex.view_position);
          work.vertices_lit.push_back(&vertex);
        }
        break;
      default: break;
    }
  }
  verdict = {last_material, last_drawn};
}

// A face of the plan that needs no clipping, already lit.
void draw_whole_face(RenderPass& pass, MeshObject& object, const VertexScreen* screens,
                     Face& face) {
  ScreenVertex s[3] = {};
  whole_face_screen(corner_screens(screens, face), s);
  const Vertex* const p[3] = {&object.vertices[static_cast<std::size_t>(face.index[0])],
                              &object.vertices[static_cast<std::size_t>(face.index[1])],
                              &object.vertices[static_cast<std::size_t>(face.index[2])]};
  FaceDrawing drawing{object, face, *face.material, true};
  draw_triangle(pass, drawing, p, &Vertex::view_normal, s);
}

// The faces of a big mesh are taken a few hundred at a time through every step, normals, plan,
// lighting and drawing, so that they come from memory once a frame and not once a step: a run's
// faces and the vertices they name stay in the caches from its first step to its last. Lighting
// depends on the face or the vertex alone, so lighting run by run gives what lighting the whole
// object first would; and a vertex that a clipped face of an earlier run lit is not lit again.
// A mesh whose faces the shared cache keeps from step to step is taken whole: its runs would only
// cut its lighting batches short.
constexpr std::size_t kFaceRun = 256;
constexpr std::size_t kFacesInRuns = 32768;

void draw_faces(RenderPass& pass, MeshObject& object, const TransformMatrix& normal,
                bool clipping) {
  const FaceWork& work = object.face_work;
  const VertexScreen* const screens = object.screen.data();
  Face* const faces = object.faces.data();
  const std::size_t face_count = object.faces.size();
  const std::size_t run = face_count < kFacesInRuns ? face_count : kFaceRun;
  const bool fetch = run < face_count;
  MaterialVerdict verdict;
  for (std::size_t first = 0; first < face_count; first += run) {
    const std::size_t last = std::min(face_count, first + run);
    move_face_normals(faces, first, last, normal);
    if (fetch) {
      plan_faces<true>(pass, object, clipping, {first, last, std::min(face_count, last + run)},
                       verdict);
    } else {
      plan_faces<false>(pass, object, clipping, {first, last, 0}, verdict);
    }
    light_faces_material(pass.scene, work.material_lit);
    light_faces_lights(pass.scene, work.lights_lit);
    light_vertices(pass.scene, work.vertices_lit);
    for (const std::uint32_t entry : work.order) {
      Face& face = faces[entry >> kRouteBits];
      if ((entry & kRouteMask) == kRouteWhole) {
        draw_whole_face(pass, object, screens, face);
      } else {
        draw_crossing_face(pass, object, face, corner_screens(screens, face).data());
      }
    }
  }
}

void draw_object(RenderPass& pass, const Camera& camera, MeshObject& object,
                 std::size_t object_index) {
  const ObjectTransforms t = object_transforms(object, camera);
  bool clipping = true;
  if (object.box_test != 0 && !pass.scene.effect_points.empty() && object.bounds) {
    switch (box_side(*object.bounds, t, pass.view, object.pivot, pass.scene.frustum)) {
      case BoxSide::kOutside: return;
      case BoxSide::kInside: clipping = false; break;
      case BoxSide::kStraddling: break;
    }
  }
  const EffectPoint* effect = deciding_effect_point(pass.scene, object_index);
  if (object.screen.size() != object.vertices.size()) object.screen.resize(object.vertices.size());
  // An effect point moves each vertex, and smoothing moves it by its neighbours: then the screens
  // wait until they have run.
  const bool moved_later = effect != nullptr || object.smoothing_passes > 0;
  const ScreenSetup screens = screen_setup(pass, clipping);
  move_to_camera_space(object, t, pass.view, object.pivot,
                       {&t.normal, moved_later ? nullptr : &screens});
  if (effect != nullptr) {
    for (Vertex& vertex : object.vertices) apply_effect_point(vertex.view_position, *effect);
  }
  if (object.smoothing_passes > 0) mesh_smooth_work_positions(object);
  if (moved_later) prepare_screens(pass, object, clipping);
  draw_faces(pass, object, t.normal, clipping);
  // Claimed object by object: one box around a whole scene would claim the space between its
  // objects.
  depth_extent_widen_box(pass.drawn, pass.box);
  pass.box = {};
}

// Every vertex of every object whose first face has a sprite material, visible or not, at the
// camera-space position its vertices last received; not clipped, so a vertex behind the camera
// lands mirrored through it. A vertex at depth 0 has no screen position and is passed over.
void draw_sprites(RenderPass& pass) {
  if (pass.scene.sprite_map.size() < static_cast<std::size_t>(kSpritePixels)) return;
  const SpritePicture sprite = pass.scene.sprite_map.first<kSpritePixels>();
  for (const auto& object : pass.scene.objects) {
    if (object->faces.empty()) continue;
    const Material* material = object->faces.front().material;
    if (material == nullptr || material->shading != kShadingSprites) continue;
    for (const Vertex& vertex : object->vertices) {
      const Vec4& p = vertex.view_position;
      if (p.z == 0.0f) continue;
      const ScreenPoint at = project_point(pass.projection, p);
      draw_sprite_additive(sprite, pass.frame, pass.depth, material->sprite_size,
                           material->sprite_size, screen_int(at.x), screen_int(at.y),
                           truncate_to_int32(p.z), pixel_red(material->colour),
                           pixel_green(material->colour), pixel_blue(material->colour));
    }
  }
}

}  // namespace

Failure scene_render(Scene& scene, FrameBuffer& frame, DepthBuffer& depth, DepthExtent& drawn) {
  if (scene.cameras.empty()) return {};
  Camera& camera = current_camera(scene);
  camera_update_view(camera);
  RenderPass pass{scene, frame, depth, drawn, camera.view_transform, std::trunc(camera.focal),
                  {}, {}};
  matrix_prepare(pass.view);
  move_lights(scene, pass.view);
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    MeshObject& object = *scene.objects[i];
    if ((object.flags & kObjectVisible) == 0) continue;
    draw_object(pass, camera, object, i);
    if (pass.missing_material) return failure_code(kErrorNoMaterial);
  }
  draw_sprites(pass);
  return {};
}

Failure scene_render(Scene& scene, FrameBuffer& frame, DepthBuffer& depth) {
  DepthExtent unused;
  return scene_render(scene, frame, depth, unused);
}
