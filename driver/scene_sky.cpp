// Scene 2 of the timeline, over "skyb.jpg", with the name caption on top.
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scenes.h"

void scene_sky_frame(Demo& demo, float /*t*/) {
  frame_copy(demo.frame, demo.pictures.skyb);

  overlay_keyed(demo.frame, demo.pictures.name, kNameCaption, kCaptionFullWeight);
}
