/*
 * Moves objects and cameras along keyed tracks and keeps the scene's frame number within its
 * range. Tangents are worked out from a track's keys in advance and stored in them; evaluation
 * then only reads them, so track_compute_tangents has to run again after a key's value, frame or
 * spline parameters change. Evaluation finds the segment holding the frame, eases the position
 * within it and blends the two end values with the two tangents facing each other. The animate
 * functions write the result into the object or camera.
 */
#include "scene/keyframe.h"

#include <cmath>
#include <cstddef>

namespace {

// Per-axis combination a p + b q of the x, y, z of two vectors.
Vec4 combine(float a, Vec4 p, float b, Vec4 q) {
  return Vec4{a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z, 0.0f};
}

// Tangent of an end key: (1 - T)(D g + 1.5 (d - D / 2) + D / 2) per axis, with D spanning two
// keys and d one. The same formula serves the first key's outgoing and the last key's incoming.
Vec4 end_tangent(float tension, float g, Vec4 d, Vec4 span) {
  // Evenly spaced keys on a straight line get the plain step: with T = 0, g = 0, d = 5 and D = 10
  // the result is 1.5 * 0 + 5 = 5. A slower first step of d = 4 gives 1.5 * (4 - 5) + 5 = 3.5.
  const auto axis = [&](float dd, float s) {
    return (1.0f - tension) * (s * g + 1.5f * (dd - s / 2.0f) + s / 2.0f);
  };
  return Vec4{axis(d.x, span.x), axis(d.y, span.y), axis(d.z, span.z), 0.0f};
}

// 0.25 - near / (2 far), the spacing correction of an end key; 0 (even spacing) when far is 0.
float end_spacing(std::int32_t near, std::int32_t far) {
  if (far == 0) return 0.0f;
  // Even spacing cancels out: near 10, far 20 gives 0.25 - 10 / 40 = 0. A short end segment, near
  // 5 of far 20, gives 0.125.
  return 0.25f - static_cast<float>(near) / (2.0f * static_cast<float>(far));
}

void inner_tangents(const TrackKey& previous, TrackKey& key, const TrackKey& next) {
  const std::int32_t span = next.frame - previous.frame;
  float a_in = 1.0f;
  float a_out = 1.0f;
  if (span != 0) {
    // The factors compare each neighbouring interval with their mean and add up to 2. Keys at
    // frames 0, 10 and 40 give h = 20, a_in = 0.5 and a_out = 1.5, which keeps the speed per frame
    // equal on both sides of the key: 0.5 / 10 = 1.5 / 30.
    const float h = static_cast<float>(span) * 0.5f;
    a_in = static_cast<float>(key.frame - previous.frame) / h;
    a_out = static_cast<float>(next.frame - key.frame) / h;
  }
  // Continuity fades the spacing correction out: at 0 the factors stay as they are, at 1 or -1
  // both become 1.
  const float c = std::fabs(key.continuity);
  a_in = a_in + c - c * a_in;
  a_out = a_out + c - c * a_out;

  const float t = 1.0f - key.tension;
  // With tension, continuity and bias all 0 each weight is half its spacing factor, so evenly
  // spaced keys get the mean of the two steps as both tangents.
  const float k1 = t * (1.0f - key.continuity) * (1.0f + key.bias) / 2.0f * a_in;
  const float k2 = t * (1.0f + key.continuity) * (1.0f - key.bias) / 2.0f * a_in;
  const float k3 = t * (1.0f + key.continuity) * (1.0f + key.bias) / 2.0f * a_out;
  const float k4 = t * (1.0f - key.continuity) * (1.0f - key.bias) / 2.0f * a_out;
  const Vec4 d1 = vector_sub(key.value, previous.value);
  const Vec4 d2 = vector_sub(next.value, key.value);
  key.tangent_in = combine(k1, d1, k2, d2);
  key.tangent_out = combine(k3, d1, k4, d2);
}

}  // namespace

void track_compute_tangents(Track& track) {
  std::vector<TrackKey>& keys = track.keys;
  const std::size_t n = keys.size();
  if (n <= 2) return;
  for (std::size_t i = 1; i + 1 < n; ++i) inner_tangents(keys[i - 1], keys[i], keys[i + 1]);

  const float g = end_spacing(keys[1].frame - keys[0].frame, keys[2].frame - keys[0].frame);
  keys[0].tangent_out = end_tangent(keys[0].tension, g,
                                    vector_sub(keys[1].value, keys[0].value),
                                    vector_sub(keys[2].value, keys[0].value));

  const std::size_t m = n - 1;
  // Differences run from the earlier key to the last one, so the incoming tangent points along the
  // motion, as the first key's outgoing one does.
  const float g_last =
      end_spacing(keys[m].frame - keys[m - 1].frame, keys[m].frame - keys[m - 2].frame);
  keys[m].tangent_in = end_tangent(keys[m].tension, g_last,
                                   vector_sub(keys[m].value, keys[m - 1].value),
                                   vector_sub(keys[m].value, keys[m - 2].value));
}

float ease_curve(float t, float a, float b) {
  const float sum = a + b;
  if (sum == 0.0f) return t;
  if (sum > 1.0f) {
    a /= sum;
    b /= sum;
  }
  // k is half the speed of the middle stretch, chosen so that the curve ends at 1. For a = b =
  // 0.25, k = 2/3; at t = 0.25 the first two branches both give 1/6, so they join without a jump,
  // and t = 0.5 gives 0.5.
  const float k = 1.0f / (2.0f - a - b);
  // An ease-from of 0 never reaches this division, because t is not below 0.
  if (t < a) return (k / a) * t * t;
  // Without an ease-to the middle line runs to t = 1, where it reaches exactly 1; the ease-out
  // branch would divide by the zero ease-to there.
  if (t < 1.0f - b || b == 0.0f) return k * (2.0f * t - a);
  return 1.0f - (k / b) * (1.0f - t) * (1.0f - t);
}

Vec4 track_evaluate(const Track& track, std::int32_t frame) {
  const std::vector<TrackKey>& keys = track.keys;
  if (keys.empty()) return Vec4{};
  // Two keys carry no tangents: the track holds its first value.
  if (keys.size() <= 2) return keys[0].value;
  if (frame > keys.back().frame) return keys.back().value;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    const std::int32_t f0 = keys[i].frame;
    const std::int32_t f1 = keys[i + 1].frame;
    // Either half of the test needs f0 < f1, so two keys on one frame are passed over and the
    // division below cannot be by zero. A frame exactly on an inner key of an ordered track is
    // taken by the earlier segment with t = 1.
    if (!((f0 <= frame && frame < f1) || (f0 < frame && frame <= f1))) continue;
    const float t = static_cast<float>(frame - f0) / static_cast<float>(f1 - f0);
    const float s = ease_curve(t, keys[i].ease_from, keys[i + 1].ease_to);
    const float s2 = s * s;
    const float s3 = s2 * s;
    // Hermite weights: s = 0 yields exactly p0 and s = 1 exactly p1, while s = 0.5 weighs the
    // values 0.5 each and the tangents 0.125 and -0.125.
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h2 = -2.0f * s3 + 3.0f * s2;
    const float h3 = s3 - 2.0f * s2 + s;
    const float h4 = s3 - s2;
    const Vec4& p0 = keys[i].value;
    const Vec4& p1 = keys[i + 1].value;
    const Vec4& out = keys[i].tangent_out;
    const Vec4& in = keys[i + 1].tangent_in;
    return Vec4{h1 * p0.x + h2 * p1.x + h3 * out.x + h4 * in.x,
                h1 * p0.y + h2 * p1.y + h3 * out.y + h4 * in.y,
                h1 * p0.z + h2 * p1.z + h3 * out.z + h4 * in.z, 0.0f};
  }
  return keys[0].value;
}

void object_animate(MeshObject& object, std::int32_t frame) {
  const Track& track = object.tracks[kTrackPosition];
  if (track.keys.empty()) return;
  object.translation = track_evaluate(track, frame);
  // The track places the pivot, not the mesh origin: position 100 with pivot 30 gives translation
  // 70, which carries a vertex at 30 to 100.
  object.translation.x -= object.pivot.x;
  object.translation.y -= object.pivot.y;
  object.translation.z -= object.pivot.z;
}

void camera_animate(Camera& camera, std::int32_t frame) {
  const Track& position = camera.tracks[kTrackPosition];
  const Track& target = camera.tracks[kTrackTarget];
  if (!position.keys.empty()) camera.position = track_evaluate(position, frame);
  if (!target.keys.empty()) camera.target = track_evaluate(target, frame);
}

void scene_set_frame(Scene& scene, std::int32_t frame) {
  const FrameRange& range = scene.frame_range;
  if (range.wrap == 0 && frame >= range.end) frame = range.end;
  // With end 100, frame 250 becomes 50 and frame 100 becomes 0. The start test comes last and so
  // wins: with start 10, frame 105 wraps to 5 and is raised to 10.
  if (range.wrap == 1 && range.end > 0 && frame >= range.end) frame %= range.end;
  if (frame < range.start) frame = range.start;
  scene.frame = frame;
}
