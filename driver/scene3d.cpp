#include "driver/scene3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "driver/scene_loading.h"
#include "render/render.h"
#include "scene/keyframe.h"
#include "scene/mesh.h"
#include "video/line.h"

namespace {

// The motion formulas run in double precision; the records keep floats.
float single(double value) { return static_cast<float>(value); }

// Truncates toward zero, or gives false for a value no int holds: not a number, an infinity
// (a point in the eye's plane projects there) or beyond the int range.
bool truncate_int(float value, int& out) {
  constexpr float kIntLimit = 2147483648.0f;  // 2^31
  if (!(value >= -kIntLimit && value < kIntLimit)) return false;
  out = static_cast<int>(value);
  return true;
}

struct LineEnd {
  int x = 0;
  int y = 0;
  int z = 0;
};

bool project_line_end(const Vec4& p, float focal, LineEnd& end) {
  return truncate_int(p.x * focal / p.z + kProjectionCentreX, end.x) &&
         truncate_int(p.y * focal / p.z + kProjectionCentreY, end.y) && truncate_int(p.z, end.z);
}

}  // namespace

MeshObject* scene_object(Scene& scene, std::size_t index) {
  return index < scene.objects.size() ? scene.objects[index].get() : nullptr;
}

void sky_move(Scene& scene, float t) {
  if (MeshObject* island = scene_object(scene, 0)) object_set_rotation(*island, 0.0f, t, 0.0f);
}

void house_move(Scene& scene, float t) {
  constexpr double kRadius = 300.0;
  constexpr double kHeight = -300.0;
  constexpr double kBob = 100.0;
  constexpr float kTargetHeight = -150.0f;
  const double u = t;
  const float x = single(kRadius * std::cos(u));
  const float z = single(kRadius * std::sin(u));
  // Written straight into the records: the target keeps its loaded x and z, the light its y.
  if (Camera* camera = scene.camera) {
    camera->position.x = x;
    camera->position.y = single(kHeight - kBob * std::cos(std::sin(7.0 * u) + u));
    camera->position.z = z;
    camera->target.y = kTargetHeight;
  }
  if (!scene.omni_lights.empty()) {
    scene.omni_lights[0]->position.x = x;
    scene.omni_lights[0]->position.z = z;
  }
}

void depth_move(Scene& scene, float t) {
  const double u = t;
  if (Camera* camera = scene.camera) {
    camera_set_position(*camera, single(200.0 * std::sin(2.3 * u)),
                        single(-160.0 * std::sin(1.5 * u)), single(220.0 * std::cos(3.2 * u)));
    // The light sits at the eye: the whole vector, w included.
    if (!scene.omni_lights.empty()) scene.omni_lights[0]->position = camera->position;
  }
  if (MeshObject* object = scene_object(scene, 0)) {
    object_set_rotation(*object, single(0.5 * u), single(1.3 * u), single(1.2 * u));
  }
  if (MeshObject* object = scene_object(scene, 1)) {
    object_set_rotation(*object, single(1.2 * u), single(1.1 * u), single(1.5 * u));
  }
  if (MeshObject* object = scene_object(scene, 2)) {
    object_set_rotation(*object, single(1.6 * u), t, single(1.9 * u));
  }
}

void stars_animate(Scene& scene, float t) {
  // Clamped before the conversion so that no scene time, however long, overflows the frame.
  const double frame = std::min(kStarsFramesPerUnit * static_cast<double>(t),
                                static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  scene_set_frame(scene, static_cast<std::int32_t>(frame));
  if (scene.camera) camera_animate(*scene.camera, scene.frame);
  for (const auto& object : scene.objects) object_animate(*object, scene.frame);
}

void sphere_deform(MeshObject& drawn, const MeshObject& rest, float t) {
  constexpr double kDepth = 0.4;  // each wave swells or squeezes its axis by up to 40 %
  const double u = t;
  const std::size_t shared = std::min(drawn.vertices.size(), rest.vertices.size());
  for (int i = 0; i < kSphereRings; ++i) {
    const double sx = 1.0 + kDepth * std::sin(5.0 * u + 0.5 * i);
    const double sz = 1.0 + kDepth * std::sin(2.0 * u + 0.7 * i);
    for (int j = 0; j < kSphereRingVertices; ++j) {
      const std::size_t k = static_cast<std::size_t>(kSphereRingVertices * i + j + kSpherePoles);
      if (k >= shared) return;  // the rings run in vertex order: every later one is missing too
      const double sy = 1.0 + kDepth * std::cos(4.0 * u + 0.6 * j);
      const Vec4& p = rest.vertices[k].position;
      Vec4& q = drawn.vertices[k].position;
      q.x = single(p.x * sx);
      q.y = single(p.y * sy);
      q.z = single(p.z * sz);
    }
  }
}

void normals_move(Scene& scene, float t) {
  MeshObject* sphere = scene_object(scene, 0);
  if (!sphere) return;
  if (const MeshObject* rest = scene_object(scene, kNormalsRestObject)) {
    sphere_deform(*sphere, *rest, t);
    mesh_compute_normals(*sphere);
  }
  const double u = t;
  object_set_rotation(*sphere, t, single(1.2 * u), single(0.4 * u));
}

void torus_move(Scene& scene, float t) {
  const double u = t;
  for (std::size_t i = 0; i < 3; ++i) {
    if (MeshObject* ring = scene_object(scene, i)) object_set_translation(*ring, 0.0f, 0.0f, 0.0f);
  }
  if (MeshObject* ring = scene_object(scene, 0)) {
    object_set_rotation(*ring, single(0.3 * std::cos(u)), single(0.1 * u), 0.0f);
  }
  if (MeshObject* ring = scene_object(scene, 1)) {
    object_set_rotation(*ring, 0.0f, single(-0.4 * u), single(0.3 * std::cos(0.5 * u)));
  }
  if (MeshObject* ring = scene_object(scene, 2)) {
    object_set_rotation(*ring, 0.0f, single(0.27 * u), single(0.3 * std::cos(1.3 * u)));
  }
}

void normal_lines_draw(const MeshObject& object, float focal, FrameBuffer& frame,
                       DepthBuffer& depth) {
  const std::size_t count = object.vertices.size();
  for (const Face& face : object.faces) {
    Vec4 sum;
    bool linked = true;
    for (const std::int32_t index : face.index) {
      if (index < 0 || static_cast<std::size_t>(index) >= count) {
        linked = false;
        break;
      }
      sum = vector_add(sum, object.vertices[static_cast<std::size_t>(index)].view_position);
    }
    if (!linked) continue;
    const Vec4 centre{sum.x / 3.0f, sum.y / 3.0f, sum.z / 3.0f, 0.0f};
    const Vec4 tip = vector_sub(centre, vector_scale(face.view_normal, kNormalLineLength));
    LineEnd from, to;
    if (!project_line_end(centre, focal, from) || !project_line_end(tip, focal, to)) continue;
    draw_line_depth(from.x, from.y, from.z, to.x, to.y, to.z, kNormalLineColour, frame, depth);
  }
}
