// Scene 7 of the timeline, over "bar.jpg": a grey strip moving up the left edge, the stars model
// playing its keyframes, and the credit pages fading in on the cues of the list the greetings
// scene started.
#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene3d.h"
#include "driver/scenes.h"
#include "render/render.h"

namespace {

constexpr int kCreditPages = 3;

}  // namespace

void scene_stars_begin(Demo& demo) { demo.credit_page = 0; }

void scene_stars_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.bar);
  vertical_strip(demo.frame, demo.pictures.kina, strip_offset(kVerticalStripSpeed, t));
  if (Scene* stars = demo.scenes.stars.get()) {
    stars_animate(*stars, t);
    scene_render(*stars, demo.frame, demo.depth);
  }

  depth_reset(demo.depth);
  if (cue_poll(demo.cues, demo.clock)) {
    demo.cue_time = demo.clock.seconds;
    ++demo.credit_page;
  }
  demo.credit_page %= kCreditPages;
  overlay_keyed(demo.frame, caption_page(demo.pictures.credits, kCreditsCaption, demo.credit_page),
                kCreditsCaption, cue_fade_weight(demo.clock.seconds - demo.cue_time));
}
