// Scene 3 of the timeline, over "hda.jpg": the camera and a light circling the house model, a
// strip scrolling along the top.
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene3d.h"
#include "driver/scenes.h"
#include "render/render.h"

void scene_house_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.hda);
  if (Scene* house = demo.scenes.house.get()) {
    house_move(*house, t);
    scene_render(*house, demo.frame, demo.depth);
  }

  strip_scroller(demo.frame, demo.pictures.scroll1, kScroll1Strip,
                 strip_offset(kScroll1Strip.speed, t));
  depth_reset(demo.depth);
}
