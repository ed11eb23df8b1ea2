// The input is a 3DS file, loaded as a library member and then drawn: a few frames across its
// animation range, each after moving the camera and the objects along their tracks, with every
// material given a texture and the scene a sprite map so that every filler is reached.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_tds.h"
#include "render/render.h"
#include "scene/keyframe.h"

namespace {

constexpr int kFramesDrawn = 4;
constexpr std::int32_t kEmptyDepth = 2147483647;

// Static: a frame and its depth are 1 MiB each.
FrameBuffer g_frame;
DepthBuffer g_depth;
std::array<Pixel32, kTexturePixels> g_texture;
std::array<std::uint8_t, kTexturePixels> g_sprite_map;

void draw_frames(Scene& scene) {
  for (const auto& material : scene.materials) material->texture = g_texture;
  scene.sprite_map = g_sprite_map;
  const std::int32_t start = scene.frame_range.start;
  const std::int64_t span = static_cast<std::int64_t>(scene.frame_range.end) - start;
  for (int i = 0; i < kFramesDrawn; ++i) {
    scene_set_frame(scene, static_cast<std::int32_t>(start + span * i / (kFramesDrawn - 1)));
    if (scene.camera) camera_animate(*scene.camera, scene.frame);
    for (const auto& object : scene.objects) object_animate(*object, scene.frame);
    g_depth.fill(kEmptyDepth);
    exit_on_failure(scene_render(scene, g_frame, g_depth));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool filled = [] {
    for (std::size_t i = 0; i < g_texture.size(); ++i) {
      g_texture[i] = static_cast<Pixel32>(i * 2654435761u);
      g_sprite_map[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    }
    return true;
  }();
  (void)filled;
  const std::unique_ptr<Scene> scene = scene_create();
  if (!fuzz_load_tds_member(*scene, data, size)) return 0;
  try {
    draw_frames(*scene);
  } catch (const FuzzProgramExit&) {
  }
  return 0;
}
