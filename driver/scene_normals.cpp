// Scene 8 of the timeline, over "sinobj.jpg": a sphere pulsating on three waves, spinning, with
// its face normals drawn as lines; a strip scrolling across the middle.
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene3d.h"
#include "driver/scenes.h"
#include "render/render.h"

void scene_normals_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.sinobj);
  if (Scene* sphere = demo.scenes.normals.get()) {
    normals_move(*sphere, t);
    scene_render(*sphere, demo.frame, demo.depth);
    // The lines are tested against, and written into, the depths of the sphere just drawn.
    MeshObject* drawn = scene_object(*sphere, 0);
    if (drawn && sphere->camera) {
      normal_lines_draw(*drawn, sphere->camera->focal, demo.frame, demo.depth);
    }
  }

  depth_reset(demo.depth);
  strip_scroller(demo.frame, demo.pictures.scroll3, kScroll3Strip,
                 strip_offset(kScroll3Strip.speed, t));
}
