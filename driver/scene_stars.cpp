// Scene 7 of the timeline: stand-in frame until its drawing exists.
#include <algorithm>

#include "driver/demo.h"
#include "driver/scenes.h"

void scene_stars_begin(Demo& demo) { demo.credit_page = 0; }

void scene_stars_frame(Demo& demo, float /*t*/) {
  std::fill(demo.frame.begin(), demo.frame.end(), pixel_rgb(20, 20, 40));
}
