#include "video/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tests/reference_raster.h"
#include "tests/video_raster_guard.h"
#include "video/raster_paths.h"

namespace {

using Triangle = std::array<ScreenVertex, 3>;

constexpr Pixel32 kCountOne = pixel_rgb(0, 0, 1);  // additive fills count coverage in blue

ScreenVertex at(float x, float y, float z = 0.0f, float u = 0.0f, float v = 0.0f) {
  return {x, y, z, u, v};
}

struct Canvas {
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
  std::unique_ptr<DepthBuffer> depth = std::make_unique<DepthBuffer>();
  Canvas() { clear(); }
  void clear() {
    frame->fill(0);
    depth->fill(kDepthEmpty);
  }
  Pixel32 pixel(int x, int y) const { return (*frame)[y * kFrameWidth + x]; }
  std::int32_t depth_at(int x, int y) const { return (*depth)[y * kFrameWidth + x]; }
};

// Times each pixel was drawn, row-major.
using Coverage = std::vector<std::uint8_t>;

// How often fill_additive reached each pixel, read back from the blue channel. One canvas serves
// every call, cleared each time.
Coverage coverage_of(const Triangle& t) {
  static Canvas canvas;
  canvas.frame->fill(0);
  fill_additive(t[0], t[1], t[2], kCountOne, *canvas.frame);
  Coverage count(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i) count[i] = pixel_blue((*canvas.frame)[i]);
  return count;
}

// The triangle's cross-section with row y in exact arithmetic (float vertices are exact doubles):
// the smallest and largest x of the edges that reach the row.
struct Section {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
};

Section section_at(const Triangle& t, double y) {
  Section s;
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& p = t[i];
    const ScreenVertex& q = t[(i + 1) % 3];
    if (p.y == q.y) continue;
    if (y < std::min(p.y, q.y) || y > std::max(p.y, q.y)) continue;
    const double x = p.x + (y - p.y) * (static_cast<double>(q.x) - p.x) / (q.y - p.y);
    s.low = std::min(s.low, x);
    s.high = std::max(s.high, x);
  }
  return s;
}

// The covering rule stated geometrically: a pixel centre (x, y) is covered when top <= y < bottom
// and, on its row, low <= x < high. Whether a centre on an edge counts is decided here by these
// half-open intervals alone, independently of how the fillers step their edges.
Coverage rule_coverage(const Triangle& t) {
  Coverage count(kFramePixels, 0);
  const float top = std::min({t[0].y, t[1].y, t[2].y});
  const float bottom = std::max({t[0].y, t[1].y, t[2].y});
  for (int y = 0; y < kFrameHeight; ++y) {
    if (y < top || y >= bottom) continue;
    const Section s = section_at(t, y);
    for (int x = 0; x < kFrameWidth; ++x) count[y * kFrameWidth + x] = s.low <= x && x < s.high;
  }
  return count;
}

// Every way of drawing spans this build and processor have; each must draw what the others draw.
std::vector<RasterPath> available_paths() {
  std::vector<RasterPath> paths;
  for (const RasterPath path :
       {RasterPath::kPlain, RasterPath::kSse2, RasterPath::kAvx2, RasterPath::kAvx512}) {
    if (raster_path_available(path)) paths.push_back(path);
  }
  return paths;
}

const char* path_name(RasterPath path) {
  switch (path) {
    case RasterPath::kSse2: return "SSE2";
    case RasterPath::kAvx2: return "AVX2";
    case RasterPath::kAvx512: return "AVX-512";
    case RasterPath::kPlain: break;
  }
  return "plain";
}

// One triangle drawn by `fill` along `path` and by the plain scan conversion.
void draw_both(RasterPath path, reference::Fill fill, const Triangle& t, Pixel32 colour,
               const std::vector<Pixel32>& texels, Canvas& engine, Canvas& plain) {
  const RasterFillers& f = raster_fillers(path);
  const Texture texture(texels.data(), kTexturePixels);
  switch (fill) {
    case reference::Fill::kFlat: f.flat(t[0], t[1], t[2], colour, *engine.frame); break;
    case reference::Fill::kFlatDepth:
      f.flat_depth(t[0], t[1], t[2], colour, *engine.frame, *engine.depth);
      break;
    case reference::Fill::kTextured:
      f.textured_depth(t[0], t[1], t[2], texture, *engine.frame, *engine.depth);
      break;
    case reference::Fill::kAdditive: f.additive(t[0], t[1], t[2], colour, *engine.frame); break;
  }
  reference::triangle(fill, {*plain.frame, *plain.depth}, t[0], t[1], t[2], colour, texels.data());
}

constexpr reference::Fill kFills[] = {reference::Fill::kFlat, reference::Fill::kFlatDepth,
                                      reference::Fill::kTextured, reference::Fill::kAdditive};

// Distance in x from a pixel centre to the nearer end of its row's cross-section.
double distance_to_section_end(const Triangle& t, int x, int y) {
  const Section s = section_at(t, y);
  return std::min(std::abs(x - s.low), std::abs(x - s.high));
}

TEST(Raster, SmallTrianglesCoverTheRowsTheRuleGives) {
  struct Case {
    const char* name;
    Triangle triangle;
    std::vector<int> row_lengths;  // from row 0 down; every run starts at column 0 here
  };
  const Case cases[] = {
      {"right angle at the origin", {at(0, 0), at(4, 0), at(0, 4)}, {4, 3, 2, 1}},
      {"the same, wound the other way", {at(0, 4), at(4, 0), at(0, 0)}, {4, 3, 2, 1}},
      {"horizontal bottom, upper half only", {at(0, 0), at(0, 2), at(2, 2)}, {0, 1}},
      {"all three on one row", {at(0, 1), at(5, 1), at(9, 1)}, {}},
      {"middle vertex on the long edge", {at(0, 0), at(2, 2), at(4, 4)}, {}},
      {"two vertices the same", {at(0, 0), at(0, 0), at(3, 3)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Coverage count = coverage_of(c.triangle);
    for (int y = 0; y < kFrameHeight; ++y) {
      const int expected = y < static_cast<int>(c.row_lengths.size()) ? c.row_lengths[y] : 0;
      for (int x = 0; x < kFrameWidth; ++x) {
        ASSERT_EQ(count[y * kFrameWidth + x], x < expected ? 1 : 0) << x << ", " << y;
      }
    }
  }
}

// Vertices on a quarter-pixel grid, with every edge's height a power of two, make each step of
// the fillers exact in float, so the result must match the rule pixel for pixel, including the
// many centres that fall exactly on an edge or a vertex. Every vertex order is tried.
TEST(Raster, TrianglesOnAnExactGridCoverExactlyTheCentresOfTheRule) {
  std::mt19937 random(1234);
  const auto quarter = [&](int max_quarters) {
    return static_cast<float>(std::uniform_int_distribution<int>(0, max_quarters)(random)) / 4;
  };
  for (int trial = 0; trial < 80; ++trial) {
    const int height_power = std::uniform_int_distribution<int>(0, 10)(random);
    const float height = static_cast<float>(1 << height_power) / 4;  // 1/4 .. 256
    const float top = quarter(static_cast<int>((kFrameHeight - height) * 4));
    const int shape = std::uniform_int_distribution<int>(0, height_power > 0 ? 2 : 1)(random);
    const float middle = shape == 0 ? top : shape == 1 ? top + height : top + height / 2;
    Triangle t = {at(quarter(kFrameWidth * 4), top), at(quarter(kFrameWidth * 4), middle),
                  at(quarter(kFrameWidth * 4), top + height)};
    std::sort(t.begin(), t.end(), [](const ScreenVertex& p, const ScreenVertex& q) {
      return p.x < q.x || (p.x == q.x && p.y < q.y);
    });
    const Coverage rule = rule_coverage(t);
    do {
      const Coverage count = coverage_of(t);
      const auto mismatch = std::mismatch(count.begin(), count.end(), rule.begin());
      ASSERT_TRUE(mismatch.first == count.end())
          << "trial " << trial << ": pixel " << mismatch.first - count.begin() << " covered "
          << int{*mismatch.first} << " times, the rule says " << int{*mismatch.second}
          << "; triangle (" << t[0].x << ", " << t[0].y << ") (" << t[1].x << ", " << t[1].y
          << ") (" << t[2].x << ", " << t[2].y << ")";
    } while (
        std::next_permutation(t.begin(), t.end(), [](const ScreenVertex& p, const ScreenVertex& q) {
          return p.x < q.x || (p.x == q.x && p.y < q.y);
        }));
  }
}

ScreenVertex random_vertex(std::mt19937& random) {
  std::uniform_real_distribution<float> x(0.0f, static_cast<float>(kFrameWidth));
  std::uniform_real_distribution<float> y(0.0f, static_cast<float>(kFrameHeight));
  const float px = x(random);
  const float py = y(random);
  return at(px, py);
}

// For arbitrary float vertices the stepped edges drift by a few ulps, so only centres well away
// from the ends of their row's cross-section are held to the rule.
constexpr double kDriftMargin = 0.02;

TEST(Raster, RandomTrianglesCoverTheCentresInsideThemAndNothingElse) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 120; ++trial) {
    const Triangle t = {random_vertex(random), random_vertex(random), random_vertex(random)};
    const Coverage count = coverage_of(t);
    const Coverage rule = rule_coverage(t);
    for (int i = 0; i < kFramePixels; ++i) {
      if (count[i] == rule[i]) continue;
      const int x = i % kFrameWidth;
      const int y = i / kFrameWidth;
      ASSERT_TRUE(count[i] <= 1 && distance_to_section_end(t, x, y) < kDriftMargin)
          << "trial " << trial << " pixel (" << x << ", " << y << ") covered " << int{count[i]}
          << " times, the rule says " << int{rule[i]};
    }
  }
}

// The line through a and b as a signed distance, positive on the side of `inner`.
struct Line {
  double a, b, c;
  double distance(int x, int y) const { return a * x + b * y + c; }
};

Line line_through(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& inner) {
  const double nx = static_cast<double>(q.y) - p.y;
  const double ny = static_cast<double>(p.x) - q.x;
  const double length = std::hypot(nx, ny);
  Line l{nx / length, ny / length, -(nx * p.x + ny * p.y) / length};
  if (l.a * inner.x + l.b * inner.y + l.c < 0) l = {-l.a, -l.b, -l.c};
  return l;
}

// Two triangles p q r and q p s share the edge p q, with r and s on its two sides. Together they
// must cover every centre inside the pair once: none twice (the additive fill would show it as a
// 2), none left out along the shared edge, wherever it runs and whichever role (long or short
// edge, left or right) it plays in each triangle. Only the outer edges get a margin for drift.
TEST(Raster, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  std::mt19937 random(7);
  constexpr double kOuterMargin = 0.05;
  int shared_edge_pixels = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const ScreenVertex p = random_vertex(random);
    const ScreenVertex q = random_vertex(random);
    const ScreenVertex r = random_vertex(random);
    const ScreenVertex s = random_vertex(random);
    const Line shared = line_through(p, q, r);
    const double s_side = shared.a * s.x + shared.b * s.y + shared.c;
    if (s_side >= 0) continue;  // both on one side: not a pair
    const Line outer_r[2] = {line_through(q, r, p), line_through(r, p, q)};
    const Line outer_s[2] = {line_through(q, s, p), line_through(s, p, q)};
    Canvas canvas;
    fill_additive(p, q, r, kCountOne, *canvas.frame);
    fill_additive(q, p, s, kCountOne, *canvas.frame);
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const int got = pixel_blue(canvas.pixel(x, y));
        ASSERT_LE(got, 1) << "trial " << trial << " pixel (" << x << ", " << y << ")";
        const double off_shared = shared.distance(x, y);  // > 0 on r's side
        const bool inside_r =
            outer_r[0].distance(x, y) > kOuterMargin && outer_r[1].distance(x, y) > kOuterMargin;
        const bool inside_s =
            outer_s[0].distance(x, y) > kOuterMargin && outer_s[1].distance(x, y) > kOuterMargin;
        // Near the shared line a centre must lie inside both triangles' outer edges.
        const bool must_cover =
            (off_shared < -kOuterMargin || inside_r) && (off_shared > kOuterMargin || inside_s);
        if (!must_cover) continue;
        ASSERT_EQ(got, 1) << "gap at (" << x << ", " << y << ") in trial " << trial;
        if (std::abs(off_shared) < 1.0) ++shared_edge_pixels;
      }
    }
  }
  EXPECT_GT(shared_edge_pixels, 10000);  // the shared edges really were exercised
}

TEST(Raster, TwoTrianglesCoverTheWholeFrameOnce) {
  const ScreenVertex corners[] = {at(0, 0), at(640, 0), at(640, 400), at(0, 400)};
  Canvas canvas;
  fill_additive(corners[0], corners[1], corners[2], kCountOne, *canvas.frame);
  fill_additive(corners[2], corners[3], corners[0], kCountOne, *canvas.frame);
  for (int i = 0; i < kFramePixels; ++i) {
    ASSERT_EQ((*canvas.frame)[i], kCountOne) << "pixel " << i;
  }
}

// Every filler shares the scan conversion: the same triangle covers the same pixels whichever
// one draws it.
TEST(Raster, EveryFillerCoversTheSamePixels) {
  std::mt19937 random(5);
  std::vector<Pixel32> texels(kTexturePixels, pixel_rgb(1, 2, 3));
  const Texture texture(texels.data(), kTexturePixels);
  for (int trial = 0; trial < 20; ++trial) {
    Triangle t = {random_vertex(random), random_vertex(random), random_vertex(random)};
    for (ScreenVertex& v : t) {
      v.z = 100.0f + static_cast<float>(trial);
      v.u = v.x * 3.0f;
      v.v = -v.y;
    }
    const Coverage reference = coverage_of(t);
    Canvas flat, flat_depth, textured;
    fill_flat(t[0], t[1], t[2], 0xFF123456u, *flat.frame);
    fill_flat_depth(t[0], t[1], t[2], 0xFF123456u, *flat_depth.frame, *flat_depth.depth);
    fill_textured_depth(t[0], t[1], t[2], texture, *textured.frame, *textured.depth);
    for (int i = 0; i < kFramePixels; ++i) {
      const bool covered = reference[i] == 1;
      ASSERT_EQ((*flat.frame)[i] != 0, covered) << "fill_flat, pixel " << i;
      ASSERT_EQ((*flat_depth.frame)[i] != 0, covered) << "fill_flat_depth, pixel " << i;
      ASSERT_EQ((*flat_depth.depth)[i] != kDepthEmpty, covered) << "its depth, pixel " << i;
      ASSERT_EQ((*textured.frame)[i] != 0, covered) << "fill_textured_depth, pixel " << i;
    }
  }
}

// A right triangle with a vertical left edge at a whole column and its top half a row below a
// pixel centre: depth and texture coordinates grow by exactly 1 per pixel in x and per row in y,
// and the first row needs the prestep, so every pixel's value is known exactly. A left column
// outside the frame shows that the part inside keeps the values of the whole triangle.
TEST(Raster, DepthAndTextureFollowTheTrianglesPlane) {
  std::vector<Pixel32> texels(kTexturePixels);
  for (int i = 0; i < kTexturePixels; ++i) texels[i] = static_cast<Pixel32>(i) | 0xAB000000u;
  const Texture texture(texels.data(), kTexturePixels);
  for (const float left : {10.0f, -90.0f}) {
    SCOPED_TRACE(left);
    // z = 1000.25 + (x - left) + (y - 10) and the same for u, v on the pixel centres: u runs
    // past 256 and wraps, and nothing sits on a texel or depth boundary.
    const Triangle t = {at(left, 10.5f, 1000.75f, 100.5f, 30.75f),
                        at(left, 90.5f, 1080.75f, 100.5f, 110.75f),
                        at(left + 200, 10.5f, 1200.75f, 300.5f, 30.75f)};
    Canvas canvas;
    fill_textured_depth(t[0], t[1], t[2], texture, *canvas.frame, *canvas.depth);
    const Coverage rule = rule_coverage(t);
    int drawn = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        if (!rule[y * kFrameWidth + x]) continue;
        ++drawn;
        const int dx = x - static_cast<int>(left);
        const int dy = y - 10;
        ASSERT_EQ(canvas.depth_at(x, y), 1000 + dx + dy) << x << ", " << y;
        const int s = (100 + dx) & 255;
        const int row = (30 + dy) & 255;
        ASSERT_EQ(canvas.pixel(x, y), texels[row * 256 + s]) << x << ", " << y;
      }
    }
    EXPECT_GT(drawn, 2000);
  }
}

TEST(Raster, TextureCoordinatesWrapInBothDirections) {
  struct Case {
    float u, v;
    int column, row;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0, 0},    {256.5f, 0.5f, 0, 0},   {-0.5f, 0.5f, 255, 0},
      {0.5f, -0.5f, 0, 255}, {511.9f, 3.2f, 255, 3}, {-256.5f, -1.5f, 255, 254},
  };
  std::vector<Pixel32> texels(kTexturePixels);
  for (int i = 0; i < kTexturePixels; ++i) texels[i] = static_cast<Pixel32>(i);
  const Texture texture(texels.data(), kTexturePixels);
  for (const Case& c : cases) {
    Canvas canvas;
    const Triangle t = {at(0, 0, 1, c.u, c.v), at(8, 0, 1, c.u, c.v), at(0, 8, 1, c.u, c.v)};
    fill_textured_depth(t[0], t[1], t[2], texture, *canvas.frame, *canvas.depth);
    EXPECT_EQ(canvas.pixel(1, 1), static_cast<Pixel32>(c.row * 256 + c.column))
        << "u " << c.u << " v " << c.v;
  }
}

TEST(Raster, DepthIsTheIntegerPartRoundedDownAndTiesDoNotPass) {
  struct Case {
    float z;
    std::int32_t stored;
  };
  const Case cases[] = {{7.9f, 7}, {0.0f, 0}, {-2.5f, -3}, {32767.5f, 32767}};
  for (const Case& c : cases) {
    Canvas canvas;
    const Triangle t = {at(2, 2, c.z), at(30, 2, c.z), at(2, 30, c.z)};
    fill_flat_depth(t[0], t[1], t[2], 0x11111111u, *canvas.frame, *canvas.depth);
    EXPECT_EQ(canvas.depth_at(5, 5), c.stored) << "z " << c.z;
    // The same triangle again, in another colour: equal depth fails, nothing changes.
    const FrameBuffer before = *canvas.frame;
    const DepthBuffer depth_before = *canvas.depth;
    fill_flat_depth(t[0], t[1], t[2], 0x22222222u, *canvas.frame, *canvas.depth);
    std::vector<Pixel32> texels(kTexturePixels, 0x33333333u);
    fill_textured_depth(t[0], t[1], t[2], Texture(texels.data(), kTexturePixels), *canvas.frame,
                        *canvas.depth);
    EXPECT_TRUE(*canvas.frame == before && *canvas.depth == depth_before) << "z " << c.z;
    // One unit nearer passes.
    const Triangle nearer = {at(2, 2, c.z - 1), at(30, 2, c.z - 1), at(2, 30, c.z - 1)};
    fill_flat_depth(nearer[0], nearer[1], nearer[2], 0x22222222u, *canvas.frame, *canvas.depth);
    EXPECT_EQ(canvas.pixel(5, 5), 0x22222222u) << "z " << c.z;
    EXPECT_EQ(canvas.depth_at(5, 5), c.stored - 1) << "z " << c.z;
  }
}

// 16.16 holds depths up to 32,767. A triangle reaching past that is drawn with its depths clamped
// there, so its far part stays farther than anything in range and never wins a depth test, and
// its near part keeps its own depths.
TEST(Raster, DepthsPastTheRangeClampSoFarNeverWins) {
  std::vector<Pixel32> texels(kTexturePixels, 0x00FF00FFu);
  const Texture texture(texels.data(), kTexturePixels);
  // z = 100 + 100 x on the pixel centres: 32,767 is passed at x = 326.
  const Triangle far = {at(0, 0, 100), at(600, 0, 60100), at(0, 390, 100)};
  for (const bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "flat");
    const auto draw = [&](const Triangle& t, Pixel32 colour, Canvas& canvas) {
      if (textured) {
        fill_textured_depth(t[0], t[1], t[2], texture, *canvas.frame, *canvas.depth);
      } else {
        fill_flat_depth(t[0], t[1], t[2], colour, *canvas.frame, *canvas.depth);
      }
    };
    Canvas canvas;
    // Something at depth 20,000 behind the far part of the triangle: the triangle is nearer only
    // where its depth is below 20,000.
    const Triangle wall = {at(0, 0, 20000), at(640, 0, 20000), at(0, 400, 20000)};
    fill_flat_depth(wall[0], wall[1], wall[2], 0x00123456u, *canvas.frame, *canvas.depth);
    draw(far, 0x00FF00FFu, canvas);
    const Coverage rule = rule_coverage(far);
    int clamped = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        if (!rule[y * kFrameWidth + x]) continue;
        const std::int64_t plane = 100 + 100 * static_cast<std::int64_t>(x);
        const std::int32_t d = canvas.depth_at(x, y);
        if (plane < 20000) {
          ASSERT_NEAR(d, plane, 1) << x << ", " << y;
          ASSERT_EQ(canvas.pixel(x, y), 0x00FF00FFu) << x << ", " << y;
        } else {
          ASSERT_EQ(d, 20000) << x << ", " << y;
          ASSERT_EQ(canvas.pixel(x, y), 0x00123456u) << x << ", " << y;
        }
      }
    }
    // Alone on an empty depth buffer, the part past the range is drawn at the farthest depth.
    canvas.clear();
    draw(far, 0x00FF00FFu, canvas);
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        if (!rule[y * kFrameWidth + x]) continue;
        const std::int64_t plane = 100 + 100 * static_cast<std::int64_t>(x);
        const std::int32_t d = canvas.depth_at(x, y);
        ASSERT_GE(d, 99) << x << ", " << y;
        if (plane >= 32768) {
          ASSERT_EQ(d, 32767) << x << ", " << y;
          ++clamped;
        }
      }
    }
    EXPECT_GT(clamped, 10000);
    // Depths far beyond any range, infinite or not numbers at all write nothing outside the range.
    for (const float wild : {1e9f, -1e9f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()}) {
      canvas.clear();
      const Triangle t = {at(10, 10, 5), at(300, 20, wild), at(20, 300, 5)};
      draw(t, 0x00FF00FFu, canvas);
      for (int i = 0; i < kFramePixels; ++i) {
        const std::int32_t d = (*canvas.depth)[i];
        ASSERT_TRUE(d == kDepthEmpty || (d >= -32768 && d <= 32767)) << wild << " at " << i;
        if (wild > 0 && d != kDepthEmpty) {
          ASSERT_GE(d, 4) << wild << " at " << i;
        }
      }
    }
  }
}

TEST(Raster, FlatFillsStoreAllFourBytesAndAdditiveSaturates) {
  const Triangle t = {at(0, 0), at(8, 0), at(0, 8)};
  Canvas canvas;
  fill_flat(t[0], t[1], t[2], 0xC8FF0A00u, *canvas.frame);
  EXPECT_EQ(canvas.pixel(1, 1), 0xC8FF0A00u);
  struct Case {
    Pixel32 old_pixel, colour, result;
  };
  const Case cases[] = {
      {pixel_rgb(200, 10, 0, 0xAB), pixel_rgb(100, 10, 255, 0xCD), pixel_rgb(255, 20, 255, 0)},
      {pixel_rgb(0, 255, 1), pixel_rgb(255, 1, 254), pixel_rgb(255, 255, 255)},
      {pixel_rgb(3, 4, 5, 0xFF), pixel_rgb(0, 0, 0), pixel_rgb(3, 4, 5, 0)},
  };
  for (const Case& c : cases) {
    canvas.frame->fill(c.old_pixel);
    fill_additive(t[0], t[1], t[2], c.colour, *canvas.frame);
    EXPECT_EQ(canvas.pixel(1, 1), c.result) << std::hex << c.old_pixel << " + " << c.colour;
    EXPECT_EQ(canvas.pixel(20, 20), c.old_pixel) << "outside the triangle";
  }
}

// The fillers trust the caller to clip, but a vertex outside the frame must still never make
// them write outside the frame or the depth buffer.
TEST(Raster, VerticesOutsideTheFrameNeverWriteOutsideTheBuffers) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Triangle cases[] = {
      {at(-50, 10), at(700, 200), at(300, 390)},
      {at(320, -300), at(-10, 500), at(650, 410)},
      {at(-1e9f, -1e9f), at(1e9f, 5), at(2, 1e9f)},
      {at(639.9f, 0), at(645, 399.9f), at(0, 400)},
      {at(-kInf, 3), at(100, 100), at(kInf, 300)},
      {at(kNaN, 3), at(100, 100), at(30, kNaN)},
      {at(10, -1e30f), at(20, 1e30f), at(-1e30f, 0)},
      {at(-0.5f, -0.5f), at(640.5f, -0.5f), at(320, 400.5f)},
  };
  auto buffers = std::make_unique<GuardedBuffers>();
  std::vector<Pixel32> texels(kTexturePixels, 0x01010101u);
  const Texture texture(texels.data(), kTexturePixels);
  for (Triangle t : cases) {
    for (ScreenVertex& v : t) {
      v.z = 50.0f;
      v.u = v.x;
      v.v = v.y;
    }
    for (const RasterPath path : available_paths()) {
      const RasterFillers& fill = raster_fillers(path);
      buffers->depth.fill(kDepthEmpty);
      fill.flat(t[0], t[1], t[2], 0x01010101u, buffers->frame);
      fill.flat_depth(t[0], t[1], t[2], 0x01010101u, buffers->frame, buffers->depth);
      fill.textured_depth(t[0], t[1], t[2], texture, buffers->frame, buffers->depth);
      fill.additive(t[0], t[1], t[2], 0x01010101u, buffers->frame);
      ASSERT_TRUE(buffers->guards_untouched())
          << "triangle (" << t[0].x << ", " << t[0].y << "), path " << path_name(path);
    }
  }
  // The first case crosses the frame: what lies inside is still drawn.
  EXPECT_NE(buffers->frame[200 * kFrameWidth + 320], 0u);
}

// Every filler against the plain scan conversion, over many triangles drawn one after another
// into the same buffers (so the depth tests meet earlier depths): big and tiny ones, vertices on
// pixel centres and half pixels, flat tops and bottoms, slivers, middle vertices on the long edge,
// depths and texture coordinates of either sign, depths past the 16.16 range, and vertices far
// outside the frame. Every pixel
// and every depth must be the same.
TEST(Raster, FillersDrawWhatThePlainScanConversionDraws) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 7);
  const auto coordinate = [&](float size) {
    switch (kind(random)) {
      case 0: return std::floor(unit(random) * size);          // on a pixel centre
      case 1: return std::floor(unit(random) * size) + 0.5f;   // half way between
      case 2: return unit(random) * (size + 400.0f) - 200.0f;  // outside now and then
      default: return unit(random) * size;
    }
  };
  std::vector<Pixel32> texels(kTexturePixels);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<Pixel32>(i * 2654435761u);
  const auto random_triangle = [&] {
    Triangle t;
    const float size = unit(random) < 0.5f ? 6.0f : 1.0f;  // tiny ones near a random spot
    const float cx = unit(random) * kFrameWidth, cy = unit(random) * kFrameHeight;
    const bool tiny = unit(random) < 0.6f;
    for (ScreenVertex& v : t) {
      v.x = tiny ? cx + coordinate(size) : coordinate(kFrameWidth);
      v.y = tiny ? cy + coordinate(size) : coordinate(kFrameHeight);
      if (!tiny || unit(random) < 0.2f) v.x = std::clamp(v.x, -300.0f, 940.0f);
      // Now and then far past the depths 16.16 holds.
      v.z = unit(random) * (kind(random) == 0 ? 90000.0f : 3000.0f) - 100.0f;
      v.u = unit(random) * 1200.0f - 600.0f;
      v.v = unit(random) * 1200.0f - 600.0f;
    }
    switch (kind(random)) {
      case 0: t[1].y = t[0].y; break;  // a flat side
      case 1:                           // the middle vertex on the long edge
        t[1].x = (t[0].x + t[2].x) / 2;
        t[1].y = (t[0].y + t[2].y) / 2;
        break;
      case 2:  // a sliver
        t[2] = t[0];
        t[2].x += 0.01f;
        break;
      default: break;
    }
    return t;
  };
  Canvas engine, plain;
  for (const RasterPath path : available_paths()) {
    for (const reference::Fill fill : kFills) {
      engine.clear();
      plain.clear();
      for (int n = 0; n < 4000; ++n) {
        const Triangle t = random_triangle();
        const auto colour = static_cast<Pixel32>(random());
        draw_both(path, fill, t,
                  fill == reference::Fill::kAdditive ? colour & 0x3F3F3F3Fu : colour, texels,
                  engine, plain);
        if (n % 100 != 99) continue;
        ASSERT_EQ(*engine.frame, *plain.frame)
            << path_name(path) << " filler " << static_cast<int>(fill) << " at " << n;
        ASSERT_EQ(*engine.depth, *plain.depth)
            << path_name(path) << " filler " << static_cast<int>(fill) << " at " << n;
      }
    }
  }
}


// An edge's depth at its first row comes from a prestep: from.z + prestep x dz/dy. Fused into one
// multiply-add (which a wider instruction set may bring along) it would round once instead of
// twice; these triangles are picked so that this gives the first pixel of the left edge another
// whole depth. Every path must round as the plain scan conversion does.
TEST(Raster, EdgePrestepsRoundAsSeparateMultiplyAndAdd) {
  std::mt19937 random(9);
  const auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  // The upper half's left edge is the long one, top to bottom: the middle vertex lies far right.
  std::vector<Triangle> cases;
  for (int tries = 0; tries < 1000000 && cases.size() < 24; ++tries) {
    const float y = std::floor(uniform(10, 380)) + uniform(0.01f, 0.99f);
    const float height = uniform(1, 3);  // steep in depth: the product large beside the sum
    const ScreenVertex top = at(uniform(0, 500), y, uniform(10000, 20000));
    const ScreenVertex bottom =
        at(top.x + uniform(-20, 20), y + height, top.z + uniform(-8000, 8000));
    const ScreenVertex middle = at(top.x + 60, y + height / 2, top.z);
    const float dzdy = (bottom.z - top.z) * (1.0f / (bottom.y - top.y));
    const float prestep = std::ceil(top.y) - top.y;
    const float product = prestep * dzdy;
    const auto first_depth = [](float z) { return static_cast<std::int32_t>(z * 65536.0f) >> 16; };
    if (first_depth(top.z + product) != first_depth(std::fma(prestep, dzdy, top.z))) {
      cases.push_back({top, middle, bottom});
    }
  }
  ASSERT_EQ(cases.size(), 24u);
  std::vector<Pixel32> texels(kTexturePixels, 0x00808080u);
  Canvas engine, plain;
  for (const RasterPath path : available_paths()) {
    for (const reference::Fill fill : kFills) {
      for (const Triangle& t : cases) {
        engine.clear();
        plain.clear();
        draw_both(path, fill, t, 0x00102030u, texels, engine, plain);
        ASSERT_TRUE(*engine.depth == *plain.depth)
            << path_name(path) << " filler " << static_cast<int>(fill) << " top " << t[0].x << ", "
            << t[0].y;
        ASSERT_TRUE(*engine.frame == *plain.frame)
            << path_name(path) << " filler " << static_cast<int>(fill) << " top " << t[0].x << ", "
            << t[0].y;
      }
    }
  }
}

// The vector paths work a row in groups of columns that start at a multiple of the group's
// width. Here spans of every length from 0 well past two groups start at every column of a group,
// in triangles cut by every edge of the frame, each drawn over pixels and depths seeded around its
// own depths (so that the test passes and fails from pixel to pixel, and ties are common), with
// depths near and past the limits 16.16 holds and spans that cross a limit part way along. Every
// pixel and every depth must be the plain scan conversion's.
TEST(Raster, SpansOfEveryLengthAndStartDrawWhatThePlainScanConversionDraws) {
  std::mt19937 random(77);
  const auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<Pixel32> texels(kTexturePixels);
  for (Pixel32& t : texels) t = static_cast<Pixel32>(random());
  const float centres[] = {100.0f,   32766.0f,  32767.5f, -32767.0f, -32768.5f,
                           40000.0f, -40000.0f, 2e6f,     -2e6f};
  const float spreads[] = {0.0f, 2.0f, 300.0f, 70000.0f};
  std::array<int, 41> lengths{};  // spans drawn, by length (the last counts every longer one)
  Canvas engine, plain;
  for (const RasterPath path : available_paths()) {
    for (const reference::Fill fill : kFills) {
      SCOPED_TRACE(testing::Message() << path_name(path) << " filler " << static_cast<int>(fill));
      engine.clear();
      plain.clear();
      for (int n = 0; n < 1500; ++n) {
        // A flat top of n % 41 columns, starting on a column or between two, narrowing or
        // widening towards a third vertex below, now and then past an edge of the frame.
        const float width = static_cast<float>(n % 41) + (pick(0, 2) == 0 ? uniform(0, 1) : 0.0f);
        const float x = std::floor(uniform(-24, 664)) + (pick(0, 1) ? uniform(0, 1) : 0.0f);
        const float y = std::floor(uniform(-20, 412)) + (pick(0, 3) == 0 ? 0.5f : 0.0f);
        Triangle t = {at(x, y), at(x + width, y),
                      at(x + width * uniform(-0.5f, 1.5f), y + uniform(0.5f, 24.0f))};
        if (pick(0, 3) == 0) std::swap(t[0].y, t[2].y);  // a flat bottom instead
        // Now and then the left end far outside the frame, so that spans start far along their
        // row and their depths inside the frame lie far from the left edge's.
        if (pick(0, 5) == 0) t[0].x -= uniform(100, 5000);
        const float centre = centres[pick(0, std::size(centres) - 1)];
        const float spread = spreads[pick(0, std::size(spreads) - 1)];
        for (ScreenVertex& v : t) {
          v.z = centre + uniform(-spread, spread);
          v.u = uniform(-600, 600);
          v.v = uniform(-600, 600);
        }
        if (pick(0, 3) == 0 && n % 41 > 0) {
          // Exact: whole-pixel corners, a vertical left edge at one depth and a depth gradient
          // of a whole number of units per column, so that a span's 16.16 depth lands exactly
          // on the limits of 32 bits.
          const int side = n % 41;
          const int slope = std::array{1, -1, 2, -2}[static_cast<std::size_t>(pick(0, 3))];
          const float left_depth = static_cast<float>(
              (pick(0, 1) ? 32768 : -32768) + pick(-side * 2, side * 2));
          const float px = std::floor(x), py = std::floor(y);
          t[0] = at(px, py, left_depth, t[0].u, t[0].v);
          t[1] = at(px + side, py, left_depth + static_cast<float>(slope * side), t[1].u, t[1].v);
          t[2] = at(px, py + side, left_depth, t[2].u, t[2].v);
        }
        // The pixels and depths under the triangle (and around it) seeded alike in both.
        const auto seed_depth = static_cast<int>(std::clamp(centre, -32768.0f, 32767.0f));
        // The block reaches the widest group's width beyond the triangle on either side.
        const auto low = [](float a, float b, float c) {
          return static_cast<int>(std::min({a, b, c}));
        };
        const auto high = [](float a, float b, float c) {
          return static_cast<int>(std::max({a, b, c}));
        };
        const int x0 = std::clamp(low(t[0].x, t[1].x, t[2].x) - 17, 0, kFrameWidth);
        const int x1 = std::clamp(high(t[0].x, t[1].x, t[2].x) + 17, x0, kFrameWidth);
        const int y0 = std::clamp(low(t[0].y, t[1].y, t[2].y) - 1, 0, kFrameHeight);
        const int y1 = std::clamp(high(t[0].y, t[1].y, t[2].y) + 2, y0, kFrameHeight);
        for (int row = y0; row < y1; ++row) {
          for (int column = x0; column < x1; ++column) {
            const int i = row * kFrameWidth + column;
            const auto r = static_cast<std::uint32_t>(random());
            (*engine.frame)[i] = (*plain.frame)[i] = r;
            (*engine.depth)[i] = (*plain.depth)[i] =
                r % 10 == 0 ? kDepthEmpty : seed_depth + static_cast<int>(r >> 29) - 3;
          }
        }
        draw_both(path, fill, t, static_cast<Pixel32>(random()), texels, engine, plain);
        // The seeded block after every triangle, the whole buffers (anything written outside
        // the block included) now and then.
        for (int row = y0; row < y1; ++row) {
          const int i = row * kFrameWidth + x0;
          ASSERT_TRUE(std::equal(&(*engine.frame)[i], &(*engine.frame)[i] + (x1 - x0),
                                 &(*plain.frame)[i]))
              << "triangle " << n << " row " << row;
          ASSERT_TRUE(std::equal(&(*engine.depth)[i], &(*engine.depth)[i] + (x1 - x0),
                                 &(*plain.depth)[i]))
              << "triangle " << n << " row " << row;
        }
        if (n % 100 == 99) {
          ASSERT_EQ(*engine.frame, *plain.frame) << "triangle " << n;
          ASSERT_EQ(*engine.depth, *plain.depth) << "triangle " << n;
        }
        // The span lengths of the flat top's rows, as the rule gives them.
        for (int row = std::max(0, static_cast<int>(std::ceil(y))); row < y1; ++row) {
          const Section section = section_at(t, row);
          if (!(section.low <= section.high)) continue;
          const double first = std::max(0.0, std::ceil(section.low));
          const double end = std::min<double>(kFrameWidth, std::ceil(section.high));
          ++lengths[static_cast<std::size_t>(
              std::clamp(end - first, 0.0, static_cast<double>(lengths.size() - 1)))];
        }
      }
    }
  }
  for (std::size_t length = 0; length < lengths.size(); ++length) {
    EXPECT_GT(lengths[length], 20) << "spans of " << length << " columns";
  }
}

}  // namespace
