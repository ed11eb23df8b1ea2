// Scene 9 of the timeline: stand-in frame until its drawing exists.
#include <algorithm>

#include "driver/demo.h"
#include "driver/scenes.h"

// The cue time becomes the moment the fade to black starts, noted in the first frame of order 17.
void scene_torus_begin(Demo& demo) { demo.cue_time = 0.0f; }

void scene_torus_frame(Demo& demo, float /*t*/) {
  std::fill(demo.frame.begin(), demo.frame.end(), pixel_rgb(80, 80, 80));
}
