// Scene 3 of the timeline: stand-in frame until its drawing exists.
#include <algorithm>

#include "driver/demo.h"
#include "driver/scenes.h"

void scene_house_frame(Demo& demo, float /*t*/) {
  std::fill(demo.frame.begin(), demo.frame.end(), pixel_rgb(120, 90, 60));
}
