// Keyframe tracks: tangents from the tension-continuity-bias formulas, Hermite evaluation with
// easing, the rules for short tracks, object and camera animation and the frame range.
#include "scene/keyframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// Checks keyframe tracks from the bottom up: tangents at the keys, evaluation between them, the
// easing curve alone, then the object, camera and scene code that consumes tracks. Tracks come
// from make_track, which leaves the tangents unset, so a test that needs the spline calls
// track_compute_tangents before it evaluates. That step is separate because it writes into the
// keys, while expect_value takes a const track and only reads. Key values are fixed multiples of
// one number, so a single expected x also settles y and z.
struct KeyAt {
  std::int16_t frame;
  float x;
};

// Keys whose value is (x, 2x, -x): y and z must follow the same spline as x.
Track make_track(std::initializer_list<KeyAt> keys_at) {
  // Only frame and value are filled in; tension, continuity, bias and easing keep their defaults,
  // and tests that need them edit the returned track.
  Track track;
  for (const KeyAt& at : keys_at) {
    TrackKey key;
    key.frame = at.frame;
    key.value = {at.x, 2.0f * at.x, -at.x, 0.0f};
    track.keys.push_back(key);
  }
  return track;
}

// The tolerance for y is doubled because y is 2x and so carries twice the error of x. A tolerance
// of zero demands the exact value, used where the track must return a stored key and not an
// interpolation.
void expect_value(const Track& track, std::int32_t frame, float x, float tolerance = 1e-4f) {
  const Vec4 v = track_evaluate(track, frame);
  EXPECT_NEAR(v.x, x, tolerance) << "frame " << frame;
  EXPECT_NEAR(v.y, 2.0f * x, 2.0f * tolerance) << "frame " << frame;
  EXPECT_NEAR(v.z, -x, tolerance) << "frame " << frame;
}

// A tangent is measured per segment, not per frame: keys 10 frames and 10 units apart give 10, not
// 1.
TEST(TrackTangents, EvenlySpacedLine) {
  Track track = make_track({{0, 0}, {10, 10}, {20, 20}, {30, 30}});
  track_compute_tangents(track);
  EXPECT_FLOAT_EQ(track.keys[0].tangent_out.x, 10.0f);
  for (int i : {1, 2}) {
    EXPECT_FLOAT_EQ(track.keys[static_cast<std::size_t>(i)].tangent_in.x, 10.0f);
    EXPECT_FLOAT_EQ(track.keys[static_cast<std::size_t>(i)].tangent_out.x, 10.0f);
  }
  EXPECT_FLOAT_EQ(track.keys[3].tangent_in.x, 10.0f);
  EXPECT_FLOAT_EQ(track.keys[3].tangent_in.y, 20.0f);
  EXPECT_FLOAT_EQ(track.keys[3].tangent_in.z, -10.0f);
}

// The line climbs one unit per frame, so the middle key needs 10 for its 10-frame side and 30 for
// its 30-frame side to keep the same speed through the key. The mean difference (10 + 30) / 2 = 20
// is scaled by 0.5 and by 1.5 to get there.
TEST(TrackTangents, UnevenSpacing) {
  Track track = make_track({{0, 0}, {10, 10}, {40, 40}});
  track_compute_tangents(track);
  EXPECT_FLOAT_EQ(track.keys[1].tangent_in.x, 10.0f);   // a_in = 0.5
  EXPECT_FLOAT_EQ(track.keys[1].tangent_out.x, 30.0f);  // a_out = 1.5
  EXPECT_FLOAT_EQ(track.keys[0].tangent_out.x, 10.0f);  // 1.5 x 10 - 40 x 10 / 80
  EXPECT_FLOAT_EQ(track.keys[2].tangent_in.x, 30.0f);   // g' = -0.125: -5 + 15 + 20
}

// Inner tangents with the spline parameters set, worked out by hand from the formulas.
TEST(TrackTangents, TensionContinuityBias) {
  // The second case traced: the differences are 10 and 20, and half of 1 - tension is 0.25. In:
  // 0.25 x (0.5 x 1.5 x 10 + 1.5 x 0.5 x 20) = 5.625. Out: 0.25 x (1.5 x 1.5 x 10 + 0.5 x 0.5 x
  // 20) = 6.875.
  struct Case {
    std::int16_t middle_frame;
    float last_x;
    std::int16_t last_frame;
    float tension, continuity, bias;
    float in, out;
  };
  const Case cases[] = {
      {10, 30, 20, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},        // full tension: no tangent
      {10, 30, 20, 0.5f, 0.5f, 0.5f, 5.625f, 6.875f},
      {10, 40, 40, 0.0f, 0.5f, 0.0f, 18.75f, 18.75f},     // continuity evens a_in and a_out
      {10, 40, 40, 0.0f, -0.5f, 0.0f, 11.25f, 31.25f},    // |continuity| in the spacing
      {10, 40, 40, 0.0f, 0.0f, 1.0f, 5.0f, 15.0f},        // bias 1: the incoming difference only
  };
  for (const Case& c : cases) {
    Track track = make_track({{0, 0}, {c.middle_frame, 10}, {c.last_frame, c.last_x}});
    // This reference is read again after track_compute_tangents, so that call must not add or
    // remove keys.
    TrackKey& key = track.keys[1];
    key.tension = c.tension;
    key.continuity = c.continuity;
    key.bias = c.bias;
    track_compute_tangents(track);
    EXPECT_NEAR(key.tangent_in.x, c.in, 1e-5f) << c.tension << " " << c.continuity << " " << c.bias;
    EXPECT_NEAR(key.tangent_out.x, c.out, 1e-5f)
        << c.tension << " " << c.continuity << " " << c.bias;
  }
}

// The tangents of UnevenSpacing, 10 and 30, are multiplied by 1 - tension: 10 x 0.5 = 5 and 30 x 0
// = 0.
TEST(TrackTangents, EndKeysScaleWithTheirTension) {
  Track track = make_track({{0, 0}, {10, 10}, {40, 40}});
  track.keys[0].tension = 0.5f;
  track.keys[2].tension = 1.0f;
  track_compute_tangents(track);
  EXPECT_FLOAT_EQ(track.keys[0].tangent_out.x, 5.0f);
  EXPECT_FLOAT_EQ(track.keys[2].tangent_in.x, 0.0f);
}

// With two keys the function returns without touching them: the 7 planted here survives, so old
// tangents are not cleared either.
TEST(TrackTangents, ShortTracksGetNone) {
  Track track = make_track({{0, 0}, {10, 10}});
  track.keys[0].tangent_out = {7, 7, 7, 7};
  track_compute_tangents(track);
  EXPECT_EQ(track.keys[0].tangent_out.x, 7.0f);
  EXPECT_EQ(track.keys[1].tangent_in.x, 0.0f);
}

// Keys sharing a frame number would make the formulas divide by zero.
TEST(TrackTangents, SharedFramesStayFinite) {
  // The first track has a key whose two neighbours share its own frame. In the second, frames 0,
  // 20, 0 run backwards and the span across the middle key adds up to zero.
  for (const Track& input : {make_track({{10, 0}, {10, 5}, {10, 9}, {20, 20}}),
                             make_track({{0, 0}, {20, 5}, {0, 9}})}) {
    // Elements of an initializer list are const, so the tangents are computed on a copy.
    Track track = input;
    track_compute_tangents(track);
    for (const TrackKey& key : track.keys) {
      EXPECT_TRUE(std::isfinite(key.tangent_in.x) && std::isfinite(key.tangent_out.x));
    }
    // The range reaches before the first key and past the last, so the holding rules are covered
    // as well as the segments.
    for (int f = -5; f <= 30; ++f) EXPECT_TRUE(std::isfinite(track_evaluate(track, f).x)) << f;
  }
}

TEST(TrackEvaluate, EvenlySpacedLineIsFollowedExactly) {
  Track track = make_track({{0, 0}, {10, 10}, {20, 20}, {30, 30}});
  track_compute_tangents(track);
  for (int f = 0; f <= 30; ++f) expect_value(track, f, static_cast<float>(f));
  for (int f : {31, 100, 32767}) expect_value(track, f, 30.0f, 0.0f);
  expect_value(track, -5, 0.0f, 0.0f);  // before the first key: its value
}

// The values swing up and down and the last segment is one frame long, yet at a key's own frame
// the tangents must have no influence.
TEST(TrackEvaluate, UnevenSplinePassesThroughItsKeys) {
  Track track = make_track({{5, 3}, {10, -10}, {40, 40}, {41, 2}});
  track_compute_tangents(track);
  for (const TrackKey& key : track.keys) expect_value(track, key.frame, key.value.x);
}

// Fewer than three keys means no interpolation. Two keys hold the first value throughout, so frame
// 20 still gives 4 and not the 8 stored there; an empty track gives zero.
TEST(TrackEvaluate, ShortTracks) {
  const Track two = make_track({{10, 4}, {20, 8}});
  for (int f : {-3, 10, 11, 20, 50}) expect_value(two, f, 4.0f, 0.0f);
  const Track one = make_track({{10, 6}});
  for (int f : {0, 10, 99}) expect_value(one, f, 6.0f, 0.0f);
  const Track none;
  expect_value(none, 5, 0.0f, 0.0f);
}

// The ease-from of a segment's first key and the ease-to of its second shape that segment only.
TEST(TrackEvaluate, EasingShapesTheSegmentItBelongsTo) {
  Track track = make_track({{0, 0}, {10, 10}, {20, 20}, {30, 30}});
  track_compute_tangents(track);
  // The tangents are not recomputed after this edit: easing only remaps the position within a
  // segment, here from 0.5 to 0.25.
  track.keys[0].ease_from = 1.0f;
  expect_value(track, 5, 2.5f);  // s = 0.25
  track.keys[0].ease_from = 0.0f;
  track.keys[1].ease_to = 1.0f;
  expect_value(track, 5, 7.5f);  // s = 0.75
  // Key 1 still has ease_to set, but the segment from 10 to 20 reads its ease_from, which is 0, so
  // the midpoint stays at 15.
  expect_value(track, 15, 15.0f);
}

// Ease values adding up to more than 1 are scaled down to a sum of 1, which is why 1 and 1 give
// the same 0.125 at t = 0.25 as 0.5 and 0.5.
TEST(EaseCurve, Values) {
  struct Case {
    float t, a, b, eased;
  };
  const Case cases[] = {
      {0.3f, 0.0f, 0.0f, 0.3f},   {0.25f, 0.5f, 0.5f, 0.125f}, {0.5f, 0.5f, 0.5f, 0.5f},
      {0.25f, 1.0f, 1.0f, 0.125f}, {0.5f, 1.0f, 1.0f, 0.5f},   {0.75f, 0.5f, 0.5f, 0.875f},
      {1.0f, 0.5f, 0.0f, 1.0f},   {0.0f, 0.0f, 0.5f, 0.0f},    {1.0f, 0.0f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ease_curve(c.t, c.a, c.b), c.eased, 1e-6f) << c.t << " " << c.a << " " << c.b;
  }
}

// For any ease values the curve runs from 0 to 1, never backwards and without a jump.
TEST(EaseCurve, MonotonicFromZeroToOne) {
  // Steps of 0.125 are exact in binary, so both loops do reach 1.0.
  for (float a = 0.0f; a <= 1.0f; a += 0.125f) {
    for (float b = 0.0f; b <= 1.0f; b += 0.125f) {
      EXPECT_NEAR(ease_curve(0.0f, a, b), 0.0f, 1e-6f) << a << " " << b;
      EXPECT_NEAR(ease_curve(1.0f, a, b), 1.0f, 1e-6f) << a << " " << b;
      float previous = 0.0f;
      for (int i = 1; i <= 256; ++i) {
        const float eased = ease_curve(static_cast<float>(i) / 256.0f, a, b);
        ASSERT_TRUE(std::isfinite(eased));
        EXPECT_GE(eased, previous - 1e-6f) << a << " " << b << " " << i;
        // The curve is steepest when the two eases fill the whole segment, with slope 2, so one
        // step of 1/256 may add at most 2/256 plus rounding.
        EXPECT_LE(eased - previous, 2.0f / 256.0f + 1e-5f) << a << " " << b << " " << i;
        previous = eased;
      }
    }
  }
}

TEST(Animate, ObjectTranslationIsTheTrackMinusThePivot) {
  std::unique_ptr<MeshObject> object = object_create();
  // The pivot equals the key's value (1, 2, -1), so the difference is exactly zero.
  object_set_pivot(*object, 1, 2, -1);
  object->tracks[kTrackPosition] = make_track({{0, 1}});
  object_animate(*object, 50);
  EXPECT_EQ(object->translation.x, 0.0f);
  EXPECT_EQ(object->translation.y, 0.0f);
  EXPECT_EQ(object->translation.z, 0.0f);

  object->tracks[kTrackPosition] = make_track({{0, 0}, {10, 10}, {20, 20}});
  track_compute_tangents(object->tracks[kTrackPosition]);
  // Halfway along the first segment the track gives (5, 10, -5); taking off the pivot leaves (4,
  // 8, -4).
  object_animate(*object, 5);
  EXPECT_NEAR(object->translation.x, 4.0f, 1e-5f);
  EXPECT_NEAR(object->translation.y, 8.0f, 1e-5f);
  EXPECT_NEAR(object->translation.z, -4.0f, 1e-5f);

  // An empty track leaves the translation as it was set, with no pivot subtracted from it.
  object->tracks[kTrackPosition] = Track{};
  object_set_translation(*object, 7, 8, 9);
  object_animate(*object, 5);
  EXPECT_EQ(object->translation.x, 7.0f);
  EXPECT_EQ(object->translation.z, 9.0f);
}

TEST(Animate, CameraFollowsItsPositionAndTargetTracks) {
  std::unique_ptr<Camera> camera = camera_create();
  camera->tracks[kTrackPosition] = make_track({{0, 0}, {10, 10}, {20, 20}, {30, 30}});
  track_compute_tangents(camera->tracks[kTrackPosition]);
  camera->tracks[kTrackTarget] = make_track({{0, -3}});
  camera_animate(*camera, 15);
  EXPECT_NEAR(camera->position.x, 15.0f, 1e-4f);
  EXPECT_NEAR(camera->position.y, 30.0f, 1e-4f);
  EXPECT_EQ(camera->target.x, -3.0f);
  EXPECT_EQ(camera->target.z, 3.0f);

  // Without keys the target keeps the value set by hand, while the position track, past its last
  // key, holds 30.
  camera->tracks[kTrackTarget] = Track{};
  camera_set_target(*camera, 1, 1, 1);
  camera_animate(*camera, 40);
  EXPECT_EQ(camera->position.x, 30.0f);
  EXPECT_EQ(camera->target.x, 1.0f);
}

// Wrapping takes the remainder by end alone, not by end - start, and only then raises the result
// to start: 110 in 20..100 becomes 10, then 20. Since 100 wraps to 0, the end frame is never shown
// when wrapping, but it is when holding. An end of zero or less switches both rules off.
TEST(SceneFrame, WrapOrHoldThenRaiseToStart) {
  struct Case {
    std::int32_t start, end;
    std::uint8_t wrap;
    std::int32_t frame, expected;
  };
  const Case cases[] = {
      {0, 100, 1, 250, 50},   {20, 100, 1, 110, 20},  {0, 100, 0, 250, 100},
      {0, 100, 1, 100, 0},    {0, 100, 1, 99, 99},    {20, 100, 1, 5, 20},
      {0, 0, 1, 250, 250},    {0, -5, 1, 250, 250},   {0, 100, 1, -7, 0},
      {0, 100, 0, 100, 100},  {30, 100, 0, 250, 100}, {0, 100, 1, 2147483647, 47},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Scene> scene = scene_create();
    scene->frame_range = {c.start, c.end, c.wrap};
    scene_set_frame(*scene, c.frame);
    // The cast makes the message print a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(scene->frame, c.expected)
        << c.start << ".." << c.end << " wrap " << int(c.wrap) << " frame " << c.frame;
  }
}

}  // namespace
