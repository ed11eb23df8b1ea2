#include "render/clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "scene/frustum.h"

namespace {

// x >= 0: the plane of the hand-made cases below.
constexpr FrustumPlane kRightHalf = {1.0f, 0.0f, 0.0f, 0};

Vertex corner(float x, float y, float z, std::uint8_t u = 0, std::uint8_t v = 0) {
  Vertex vertex{};
  vertex.position = {x, y, z, 0.0f};
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

ClipPolygon polygon_of(std::initializer_list<Vertex> corners) {
  ClipPolygon polygon{};
  for (const Vertex& c : corners) polygon.vertices[polygon.count++] = c;
  return polygon;
}

struct Point {
  float x, y;
};

struct SinglePlaneCase {
  const char* name;
  std::vector<Point> input;     // z = 1 for every corner
  std::vector<Point> expected;  // the output corners, in order
};

TEST(Clip, OnePlaneKeepsTheInnerSideInOrder) {
  const SinglePlaneCase cases[] = {
      {"all inside", {{1, 0}, {2, 0}, {1, 3}}, {{1, 0}, {2, 0}, {1, 3}}},
      {"all outside", {{-1, 0}, {-2, 0}, {-1, 3}}, {}},
      // The edge from the last corner leaves at (0, 2); the next one enters at (0, 0).
      {"one outside", {{-2, 0}, {2, 0}, {2, 4}}, {{0, 2}, {0, 0}, {2, 0}, {2, 4}}},
      {"two outside", {{-2, 0}, {2, 0}, {-2, 4}}, {{0, 0}, {2, 0}, {0, 2}}},
      // Corners on the plane count as inside, unless reached from outside.
      {"edge on the plane", {{0, 0}, {1, 1}, {0, 2}}, {{0, 0}, {1, 1}, {0, 2}}},
      {"on the plane after outside", {{0, 0}, {1, 0}, {-1, 1}}, {{1, 0}, {0, 0.5f}}},
      {"touching from outside", {{0, 0}, {-1, 1}, {-1, -1}}, {}},
  };
  for (const SinglePlaneCase& c : cases) {
    ClipPolygon input{};
    for (const Point& p : c.input) input.vertices[input.count++] = corner(p.x, p.y, 1.0f);
    ClipPolygon output{};
    clip_positions(input, kRightHalf, output);
    ASSERT_EQ(output.count, static_cast<int>(c.expected.size())) << c.name;
    for (int i = 0; i < output.count; ++i) {
      EXPECT_FLOAT_EQ(output.vertices[i].position.x, c.expected[i].x) << c.name << " " << i;
      EXPECT_FLOAT_EQ(output.vertices[i].position.y, c.expected[i].y) << c.name << " " << i;
      EXPECT_FLOAT_EQ(output.vertices[i].position.z, 1.0f) << c.name << " " << i;
    }
  }
}

TEST(Clip, PlaneOffsetIsSubtracted) {
  // z >= -10: the near plane sits behind the camera.
  const FrustumPlane near_plane = {0.0f, 0.0f, 1.0f, -10};
  ClipPolygon input = polygon_of({corner(0, 0, -9), corner(1, 0, -11), corner(0, 1, -20)});
  ClipPolygon output{};
  clip_positions(input, near_plane, output);
  ASSERT_EQ(output.count, 3);
  EXPECT_FLOAT_EQ(output.vertices[0].position.z, -10.0f);  // entering from the last corner
  EXPECT_FLOAT_EQ(output.vertices[1].position.z, -9.0f);
  EXPECT_FLOAT_EQ(output.vertices[2].position.z, -10.0f);
}

TEST(Clip, VariantsInterpolateTheirAttributes) {
  // One corner outside; both of its edges cross the plane at t = 0.5.
  Vertex outside = corner(-1, 0, 1, 21, 200);
  Vertex a = corner(1, 0, 1, 10, 0);
  Vertex b = corner(1, 4, 1, 10, 50);
  outside.normal = {0, 0, 1, 0};
  a.normal = {1, 0, 0, 0};
  b.normal = {1, 0, 0, 0};
  const ClipPolygon input = polygon_of({outside, a, b});

  ClipPolygon mapped{};
  clip_with_mapping(input, kRightHalf, mapped);
  ASSERT_EQ(mapped.count, 4);
  // Leaving from b: u = (10 - 21) * 0.5 + 21 = 15.5, v = (50 - 200) * 0.5 + 200 = 125.
  EXPECT_EQ(mapped.vertices[0].u, 15);
  EXPECT_EQ(mapped.vertices[0].v, 125);
  // Entering at a: u = (21 - 10) * 0.5 + 10 = 15.5, v = 100; both truncated.
  EXPECT_EQ(mapped.vertices[1].u, 15);
  EXPECT_EQ(mapped.vertices[1].v, 100);
  EXPECT_EQ(mapped.vertices[2].v, 0);  // survivors keep their bytes
  EXPECT_EQ(mapped.vertices[3].v, 50);

  ClipPolygon normals{};
  clip_with_normals(input, kRightHalf, normals);
  ASSERT_EQ(normals.count, 4);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(normals.vertices[i].normal.x, 0.5f) << i;
    EXPECT_FLOAT_EQ(normals.vertices[i].normal.y, 0.0f) << i;
    EXPECT_FLOAT_EQ(normals.vertices[i].normal.z, 0.5f) << i;
  }
  EXPECT_FLOAT_EQ(normals.vertices[2].normal.x, 1.0f);

  // The crossing positions are the same in every variant.
  ClipPolygon positions{};
  clip_positions(input, kRightHalf, positions);
  ASSERT_EQ(positions.count, 4);
  const float expected_y[] = {2, 0, 0, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(positions.vertices[i].position.x, i < 2 ? 0.0f : 1.0f) << i;
    EXPECT_FLOAT_EQ(positions.vertices[i].position.y, expected_y[i]) << i;
    EXPECT_EQ(mapped.vertices[i].position.y, positions.vertices[i].position.y) << i;
    EXPECT_EQ(normals.vertices[i].position.y, positions.vertices[i].position.y) << i;
  }
}

TEST(Clip, MalformedCountsStayWithinTheRoom) {
  // A zigzag crossing the plane many times would gain a corner per entry: more than the room.
  ClipPolygon zigzag{};
  for (int i = 0; i < kClipPolygonCapacity; ++i) {
    zigzag.vertices[i] = corner(i % 2 == 0 ? 1.0f : -1.0f, static_cast<float>(i), 1.0f);
  }
  zigzag.count = kClipPolygonCapacity;
  ClipPolygon output{};
  clip_positions(zigzag, kRightHalf, output);
  EXPECT_EQ(output.count, kClipPolygonCapacity);
  for (int i = 0; i < output.count; ++i) EXPECT_GE(output.vertices[i].position.x, 0.0f);

  zigzag.count = 1000;  // read as the full room
  clip_positions(zigzag, kRightHalf, output);
  EXPECT_EQ(output.count, kClipPolygonCapacity);
  zigzag.count = -3;  // read as empty
  clip_positions(zigzag, kRightHalf, output);
  EXPECT_EQ(output.count, 0);
}

ViewFrustum frustum_for(std::int32_t focal) {
  ViewFrustum frustum{};
  frustum_build(frustum, focal);
  return frustum;
}

float distance_to(const FrustumPlane& plane, const Vec4& p) {
  return frustum_plane_distance(plane, p.x, p.y, p.z);
}

TEST(ClipFrustum, WholeTrianglesPassOrVanish) {
  const ViewFrustum frustum = frustum_for(256);
  ClipPolygon scratch{};

  ClipPolygon inside = polygon_of({corner(-10, -5, 100, 1, 2), corner(10, -5, 100, 3, 4),
                                   corner(0, 20, 50, 5, 6)});
  const ClipPolygon original = inside;
  const ClipPolygon& kept = clip_to_frustum(inside, scratch, frustum, ClipVariant::kMapping);
  ASSERT_EQ(kept.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kept.vertices[i].position.x, original.vertices[i].position.x) << i;
    EXPECT_EQ(kept.vertices[i].position.z, original.vertices[i].position.z) << i;
    EXPECT_EQ(kept.vertices[i].u, original.vertices[i].u) << i;
  }

  // Behind the camera, even within the near plane's z >= -10: the side planes remove it.
  ClipPolygon behind =
      polygon_of({corner(-1, 0, -1), corner(1, 0, -2), corner(0, 1, -3)});
  EXPECT_EQ(clip_to_frustum(behind, scratch, frustum, ClipVariant::kPositions).count, 0);

  // A count beyond the room comes out within it even where no plane cuts anything.
  ClipPolygon overfull{};
  for (Vertex& v : overfull.vertices) v = corner(0, 0, 100);
  overfull.count = 1000;
  EXPECT_EQ(clip_to_frustum(overfull, scratch, frustum, ClipVariant::kNormals).count,
            kClipPolygonCapacity);
}

TEST(ClipFrustum, CornersOutsideTheLeftPlane) {
  const ViewFrustum frustum = frustum_for(256);
  const FrustumPlane& left = frustum.planes[kFrustumLeft];
  // At depth 100 the left edge lies near x = -125; (-300, 0, 100) is outside it only.
  ClipPolygon one = polygon_of({corner(-300, 0, 100), corner(0, -10, 100), corner(0, 10, 100)});
  ClipPolygon scratch{};
  const ClipPolygon& quad = clip_to_frustum(one, scratch, frustum, ClipVariant::kPositions);
  ASSERT_EQ(quad.count, 4);
  int on_plane = 0;
  for (int i = 0; i < quad.count; ++i) {
    const float d = distance_to(left, quad.vertices[i].position);
    EXPECT_GE(d, -1e-4f) << i;
    if (std::fabs(d) < 1e-4f) ++on_plane;
  }
  EXPECT_EQ(on_plane, 2);

  ClipPolygon two =
      polygon_of({corner(-300, 0, 100), corner(0, -10, 100), corner(-300, 10, 100)});
  EXPECT_EQ(clip_to_frustum(two, scratch, frustum, ClipVariant::kPositions).count, 3);
}

// Over many random triangles, in front of, across and behind the camera, and for several focal
// values: no step leaves a vertex outside its plane by more than the rounding of the input's
// coordinates, a triangle never exceeds eight corners, one inside every plane is unchanged, and
// the five-plane pass gives what the five steps give.
TEST(ClipFrustum, NoVertexEverLiesOutsideAPlane) {
  std::mt19937 random(20261221);
  std::uniform_real_distribution<float> across(-1500.0f, 1500.0f);
  std::uniform_real_distribution<float> depth(-300.0f, 1200.0f);
  int clipped = 0, kept_whole = 0, vanished = 0;
  for (const std::int32_t focal : {256, 100, 700}) {
    const ViewFrustum frustum = frustum_for(focal);
    for (int n = 0; n < 20000; ++n) {
      ClipPolygon polygon{};
      float magnitude = 1.0f;
      for (int i = 0; i < 3; ++i) {
        polygon.vertices[i] = corner(across(random), across(random), depth(random), 0, 0);
        const Vec4& p = polygon.vertices[i].position;
        magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
      }
      polygon.count = 3;
      const float tolerance = magnitude * 4e-7f;
      bool all_inside = true;
      for (const FrustumPlane& plane : frustum.planes) {
        for (int i = 0; i < 3; ++i) {
          if (distance_to(plane, polygon.vertices[i].position) < 0) all_inside = false;
        }
      }
      const ClipPolygon original = polygon;

      ClipPolygon buffers[2] = {polygon, {}};
      int current = 0;
      for (const FrustumPlane& plane : frustum.planes) {
        clip_positions(buffers[current], plane, buffers[1 - current]);
        current = 1 - current;
        const ClipPolygon& out = buffers[current];
        ASSERT_LE(out.count, 8);
        for (int i = 0; i < out.count; ++i) {
          ASSERT_GE(distance_to(plane, out.vertices[i].position), -tolerance)
              << "focal " << focal << " triangle " << n;
        }
      }
      const ClipPolygon& result = buffers[current];
      // The five-plane pass, which passes over planes that cut nothing, agrees step for step.
      ClipPolygon again = original, scratch{};
      const ClipPolygon& fast = clip_to_frustum(again, scratch, frustum, ClipVariant::kPositions);
      ASSERT_EQ(fast.count, result.count);
      for (int i = 0; i < result.count; ++i) {
        ASSERT_EQ(fast.vertices[i].position.x, result.vertices[i].position.x);
        ASSERT_EQ(fast.vertices[i].position.y, result.vertices[i].position.y);
        ASSERT_EQ(fast.vertices[i].position.z, result.vertices[i].position.z);
      }
      // Every vertex of the result lies inside all planes, not only the last one.
      for (const FrustumPlane& plane : frustum.planes) {
        for (int i = 0; i < result.count; ++i) {
          ASSERT_GE(distance_to(plane, result.vertices[i].position), -tolerance);
        }
      }
      if (all_inside) {
        ASSERT_EQ(result.count, 3);
        for (int i = 0; i < 3; ++i) {
          ASSERT_EQ(result.vertices[i].position.x, original.vertices[i].position.x);
        }
        ++kept_whole;
      } else if (result.count == 0) {
        ++vanished;
      } else {
        ++clipped;
      }
    }
  }
  // The sample reaches all three outcomes in numbers.
  EXPECT_GT(kept_whole, 100);
  EXPECT_GT(vanished, 100);
  EXPECT_GT(clipped, 100);
}

}  // namespace
