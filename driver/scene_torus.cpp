// Scene 9 of the timeline, over "huset.jpg": the finale, three tori turning, which fades to black
// in the song's last order.
#include <algorithm>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene3d.h"
#include "driver/scenes.h"
#include "render/render.h"

namespace {

constexpr std::uint8_t kFadeOrder = 17;
constexpr float kFadeRate = 0.12f;  // of the way to black per second: black after 8.33 s

}  // namespace

// The cue time becomes the moment the fade to black starts, noted in the first frame of order 17.
void scene_torus_begin(Demo& demo) { demo.cue_time = 0.0f; }

void scene_torus_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.huset);
  if (Scene* tori = demo.scenes.torus.get()) {
    torus_move(*tori, t);
    scene_render(*tori, demo.frame, demo.depth);
  }

  depth_reset(demo.depth);
  if (demo.clock.order == kFadeOrder) {
    if (demo.cue_time == 0.0f) demo.cue_time = demo.clock.seconds;
    const float f = std::clamp(kFadeRate * (demo.clock.seconds - demo.cue_time), 0.0f, 1.0f);
    frame_darken(demo.frame, static_cast<std::uint8_t>(255.0f * f));
  }
}
