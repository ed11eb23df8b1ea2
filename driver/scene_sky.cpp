// Scene 2 of the timeline, over "skyb.jpg": the sky model turning, its far parts fogged toward
// the picture, the name caption on top.
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene3d.h"
#include "driver/scenes.h"
#include "render/render.h"

void scene_sky_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.skyb);
  if (Scene* sky = demo.scenes.sky.get()) {
    sky_move(*sky, t);
    scene_render(*sky, demo.frame, demo.depth);
  }

  depth_fog(demo.frame, demo.depth, demo.pictures.skyb, kSkyFogDepth, kSkyFogWeight);
  overlay_keyed(demo.frame, demo.pictures.name, kNameCaption, kCaptionFullWeight);
}
