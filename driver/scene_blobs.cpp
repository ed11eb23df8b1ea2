#include "driver/scene_blobs.h"

#include <algorithm>
#include <array>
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

  // Every blob keeps its size for the whole scene; the cosines of the time alone are the same
  // for every blob of a frame. Each is worked out once, with the same operations as per blob.
  static const std::array<int, kBlobCount> sizes = [] {
    std::array<int, kBlobCount> s{};
    for (int n = 0; n < kBlobCount; ++n) s[n] = static_cast<int>(50.0 + 15.0 * std::sin(7 * n));
    return s;
  }();
  const double time = t;
  const double cos_slow = std::cos(1.3 * time);
  const double cos_time = std::cos(time);
  for (int n = 0; n < kBlobCount; ++n) {
    const double q = kPi * n;
    const int y = static_cast<int>(
        200.0 + 80.0 * std::sin(3.0 * time + 4.0 * q / 200.0 -
                                std::cos(cos_slow + 6.0 * q / 200.0 - 2.76 * time)));
    const int x = static_cast<int>(
        320.0 + 270.0 * std::cos(std::sin(cos_time + 4.0 * q / 200.0 - 4.0 * time) +
                                 2.0 * q / 200.0 + time));
    blob_draw(x, y, sizes[n], blob, plane);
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
