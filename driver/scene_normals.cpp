// Scene 8 of the timeline: stand-in frame until its drawing exists.
#include <algorithm>

#include "driver/demo.h"
#include "driver/scenes.h"

void scene_normals_frame(Demo& demo, float /*t*/) {
  std::fill(demo.frame.begin(), demo.frame.end(), pixel_rgb(140, 40, 40));
}
