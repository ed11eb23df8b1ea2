// Scene 6 of the timeline: stand-in frame until its drawing exists.
#include <algorithm>

#include "driver/demo.h"
#include "driver/scenes.h"

void scene_greets_begin(Demo& demo) {
  demo.greet_page = -1;
  demo.cues = kCueListInitial;
}

void scene_greets_frame(Demo& demo, float /*t*/) {
  std::fill(demo.frame.begin(), demo.frame.end(), pixel_rgb(255, 255, 255));
}
