// Frame and depth buffers with guard rows on both sides, to catch a primitive writing outside.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/types.h"

// Four full rows on each side, so an overrun is noticed up to that distance.
inline constexpr int kGuardPixels = 4 * kFrameWidth;
inline constexpr Pixel32 kGuard = 0x5A5A5A5Au;

// Members are laid out in declaration order, so each guard must stay declared right beside the
// buffer it protects.
struct GuardedBuffers {
  std::array<Pixel32, kGuardPixels> frame_before;
  FrameBuffer frame;
  std::array<Pixel32, kGuardPixels> frame_after;
  std::array<std::int32_t, kGuardPixels> depth_before;
  DepthBuffer depth;
  std::array<std::int32_t, kGuardPixels> depth_after;

  GuardedBuffers() {
    for (auto* guard : {&frame_before, &frame_after}) guard->fill(kGuard);
    for (auto* guard : {&depth_before, &depth_after})
      guard->fill(static_cast<std::int32_t>(kGuard));
    frame.fill(0);
    depth.fill(kDepthEmpty);
  }

  // Depth guards hold the same bits as signed numbers, hence the cast back before comparing.
  // Nothing here refills the guards, so damage from an earlier draw still shows later.
  bool guards_untouched() const {
    const auto intact = [](const auto& guard) {
      return std::all_of(guard.begin(), guard.end(),
                         [](auto value) { return static_cast<Pixel32>(value) == kGuard; });
    };
    return intact(frame_before) && intact(frame_after) && intact(depth_before) &&
           intact(depth_after);
  }
};
