#include "driver/scene_normals.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/truncate.h"
#include "driver/demo.h"
#include "driver/scene3d.h"
#include "render/projection.h"
#include "scene/mesh.h"
#include "scene/tds.h"
#include "video/line.h"

namespace {

struct LineEnd {
  int x = 0;
  int y = 0;
  int z = 0;
};

// False for an end that no int holds: a point in the eye's plane projects to an infinity or to
// not a number.
bool project_line_end(const Vec4& p, float focal, LineEnd& end) {
  const ScreenPoint at = project_point(focal, p);
  return truncate_checked(at.x, end.x) && truncate_checked(at.y, end.y) &&
         truncate_checked(p.z, end.z);
}

}  // namespace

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

void normal_lines_draw(const MeshObject& object, float focal, FrameBuffer& frame,
                       DepthBuffer& depth, DepthExtent& drawn) {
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
    depth_extent_widen_line(drawn, from.x, from.y, to.x, to.y);
    draw_line_depth(from.x, from.y, from.z, to.x, to.y, to.z, kNormalLineColour, frame, depth);
  }
}

std::unique_ptr<Scene> scene_normals_load(DataLibrary& library) {
  std::unique_ptr<Scene> scene = scene_from_library(library, "normal.3ds");
  exit_on_failure(scene_load_from_library(*scene, "normal.3ds", library));
  // A file without a mesh would leave no rest copy to hide (and nothing for the scene to deform).
  if (scene->objects.size() <= kNormalsRestObject) {
    fatal_error_text("The .3ds file \"normal.3ds\" holds no mesh.\n");
  }
  scene->objects[kNormalsRestObject]->flags &= static_cast<std::uint8_t>(~kObjectVisible);
  return scene;
}

void scene_normals_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.sinobj);
  scene3d_draw(demo.scenes.normals.get(), normals_move, t, demo.frame, demo.depth,
               demo.depth_drawn);
  if (Scene* sphere = demo.scenes.normals.get()) {
    // The lines are tested against, and written into, the depths of the sphere just drawn.
    MeshObject* drawn = scene_object(*sphere, 0);
    if (drawn && sphere->camera) {
      normal_lines_draw(*drawn, sphere->camera->focal, demo.frame, demo.depth,
                        demo.depth_drawn);
    }
  }

  depth_reset(demo.depth, demo.depth_drawn);
  strip_scroller(demo.frame, demo.pictures.scroll3, kScroll3Strip,
                 strip_offset(kScroll3Strip.speed, t));
}
