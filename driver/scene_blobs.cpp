#include "driver/scene_blobs.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "driver/blobs.h"
#include "driver/compose.h"
#include "driver/demo.h"

namespace {

constexpr int kBlobCount = 200;
constexpr double kPi = 3.1415;  // the swarm's phases are laid out with this value of pi

}  // namespace

void scene_blobs_frame(Demo& demo, float t) {
  Pictures& pictures = demo.pictures;
  // Both are allocated with these sizes at start-up; a mismatch is a broken demo record.
  if (pictures.blob.size() != kBlobPixels || pictures.intensity.size() != kFramePixels) {
    fatal_error_text("glow buffers missing\n");
  }
  const ConstBlobPicture blob(pictures.blob.data(), kBlobPixels);
  const IntensityPlane plane(pictures.intensity.data(), kFramePixels);

  std::fill(plane.begin(), plane.end(), std::uint8_t{0});

  const double time = t;
  for (int n = 0; n < kBlobCount; ++n) {
    const double q = kPi * n;
    const int size = static_cast<int>(50.0 + 15.0 * std::sin(7 * n));
    const int y = static_cast<int>(
        200.0 + 80.0 * std::sin(3.0 * time + 4.0 * q / 200.0 -
                                std::cos(std::cos(1.3 * time) + 6.0 * q / 200.0 - 2.76 * time)));
    const int x = static_cast<int>(
        320.0 + 270.0 * std::cos(std::sin(std::cos(time) + 4.0 * q / 200.0 - 4.0 * time) +
                                 2.0 * q / 200.0 + time));
    blob_draw(x, y, size, blob, plane);
  }
  // The picture goes under the light in the same pass that lays it; the frame is not touched
  // before. A picture short of a frame fills only the pixels it has, under the light as ever.
  if (pictures.pbak.size() == kFramePixels) {
    const std::span<const Pixel32, kFramePixels> picture(pictures.pbak.data(), kFramePixels);
    glow_apply_over(plane, demo.glow_scratch, picture, demo.frame);
  } else {
    frame_copy(demo.frame, pictures.pbak);
    glow_apply(plane, demo.glow_scratch, demo.frame);
  }
}
