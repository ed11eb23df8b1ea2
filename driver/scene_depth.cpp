// Scene 5 of the timeline, over "esso.jpg": three spinning objects seen from a swinging camera,
// their far parts blurred and faded into the picture, a strip scrolling across the middle.
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene3d.h"
#include "driver/scenes.h"
#include "render/render.h"

void scene_depth_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.esso);
  if (Scene* objects = demo.scenes.depth.get()) {
    depth_move(*objects, t);
    scene_render(*objects, demo.frame, demo.depth);
  }

  depth_blur(demo.frame, demo.depth, demo.pictures.esso, kDepthBlurNear);
  depth_reset(demo.depth);
  strip_scroller(demo.frame, demo.pictures.scroll2, kScroll2Strip,
                 strip_offset(kScroll2Strip.speed, t));
}
