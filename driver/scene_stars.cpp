/*
 * Layers a picture, a moving strip, a keyframed model and one credit page. Scene time drives the
 * strip and the model, while the page and its fade follow the music clock. The page number stays
 * in the Demo between frames, so scene_stars_begin must run first.
 */
#include "driver/scene_stars.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "driver/demo.h"
#include "driver/scene3d.h"
#include "driver/sync.h"
#include "scene/keyframe.h"

void stars_animate(Scene& scene, float t) {
  // Clamped before the conversion so that no scene time, however long, overflows the frame.
  const double frame = std::min(kStarsFramesPerUnit * static_cast<double>(t),
                                static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  // The tracks read scene.frame, which has the wrap or hold applied; t = 2.51 gives 200.8, so 200
  // goes in.
  scene_set_frame(scene, static_cast<std::int32_t>(frame));
  if (scene.camera) camera_animate(*scene.camera, scene.frame);
  for (const auto& object : scene.objects) object_animate(*object, scene.frame);
}

std::unique_ptr<Scene> scene_stars_load(DataLibrary& library) {
  return scene_from_library(library, "stars.3ds");
}

void scene_stars_begin(Demo& demo) { demo.credit_page = 0; }

void scene_stars_frame(Demo& demo, float t) {
  frame_copy(demo.frame, demo.pictures.bar);
  vertical_strip(demo.frame, demo.pictures.kina, kKinaStrip, strip_offset(kKinaStrip.speed, t));
  scene3d_draw(demo.scenes.stars.get(), stars_animate, t, demo.frame, demo.depth,
               demo.depth_drawn);

  depth_reset(demo.depth, demo.depth_drawn);
  // A cue moves on one page and restarts the fade from age zero; page 3 becomes 0 below, before it
  // is drawn.
  if (cue_poll(demo.cues, demo.clock)) {
    demo.cue_time = demo.clock.seconds;
    ++demo.credit_page;
  }
  demo.credit_page %= kCreditPages;
  overlay_keyed(demo.frame, caption_page(demo.pictures.credits, kCreditsCaption, demo.credit_page),
                kCreditsCaption, cue_fade_weight(demo.clock.seconds - demo.cue_time));
}
