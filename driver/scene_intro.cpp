#include "driver/scene_intro.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "core/processor.h"
#include "driver/demo.h"
#include "raytrace/raytrace.h"

namespace {

struct IntroSphere {
  double x, y, z;
  double radius;
  Pixel32 colour;
};

// A large sphere at the origin ringed by four on the horizontal axes, one below, and four small
// ones farther out on the axes.
constexpr std::array<IntroSphere, 10> kIntroSpheres = {{
    {0.0, 0.0, 0.0, 256.0, pixel_rgb(0, 128, 200)},
    {236.0, 0.0, 0.0, 128.0, pixel_rgb(0, 100, 180)},
    {-236.0, 0.0, 0.0, 128.0, pixel_rgb(0, 100, 180)},
    {0.0, 0.0, 236.0, 128.0, pixel_rgb(0, 100, 180)},
    {0.0, 0.0, -236.0, 128.0, pixel_rgb(0, 100, 180)},
    {0.0, -236.0, 0.0, 64.0, pixel_rgb(0, 150, 200)},
    {440.0, 0.0, 0.0, 48.0, pixel_rgb(0, 80, 160)},
    {-440.0, 0.0, 0.0, 48.0, pixel_rgb(0, 80, 160)},
    {0.0, 0.0, 440.0, 48.0, pixel_rgb(0, 80, 160)},
    {0.0, 0.0, -440.0, 48.0, pixel_rgb(0, 80, 160)},
}};

constexpr Pixel32 kIntroBackground = pixel_rgb(255, 255, 255);
constexpr double kSqrt2 = 1.4142135623731;

// The eye circles the spheres below them (y from -1300 to -300), swinging in and out.
RayVector intro_eye(double t) {
  const double u = t * kSqrt2;
  return {std::cos(0.12 * u) * (750.0 - 150.0 * std::sin(0.3 * u)),
          -800.0 - 500.0 * std::cos(0.9 * u - std::sin(std::cos(0.15 * u) + 0.4 * u)),
          std::sin(0.12 * u) * (750.0 + 150.0 * std::cos(0.6 * u))};
}

}  // namespace

int intro_fade(double t) {
  const int fade = static_cast<int>(80.0 - 80.0 * std::sin(3.3 * t - std::cos(2.0 * t)));
  return std::clamp(fade, 0, 255);
}

namespace {

// The one-pixel form from pixel `first` to `end`, which the caller holds within the pictures.
void dissolve_pixels(FrameBuffer& frame, std::span<const Pixel32> picture,
                     std::span<const std::uint8_t> map, int fade, std::size_t first,
                     std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    const int excess = map[i] - fade;
    frame[i] = darken(picture[i], static_cast<std::uint8_t>(excess > 0 ? excess : 0));
  }
}

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

// darken(p, v) is a byte-wise saturating subtraction of (v, v, v, 255): the fourth byte always
// comes out 0. The excess of a map byte over the fade level is a saturating subtraction too, as
// long as the level is a byte; the widening of each excess to a pixel's four bytes is a shuffle.

// Four pixels a step, for what is left after the wider steps (the runs between the spheres are
// whole blocks, four pixels wide). Returns how many pixels it did from `done` on.
inline std::size_t dissolve_fours(Pixel32* frame, const Pixel32* picture, const std::uint8_t* map,
                                  std::size_t count, std::size_t done, __m128i level) {
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = done;
  for (; i + 4 <= count; i += 4) {
    std::int32_t bytes;
    std::memcpy(&bytes, map + i, sizeof bytes);
    const __m128i excess = _mm_subs_epu8(_mm_cvtsi32_si128(bytes), level);
    const __m128i pair = _mm_unpacklo_epi8(excess, excess);
    const __m128i spread = _mm_or_si128(_mm_unpacklo_epi16(pair, pair), fourth);
    const auto* source = reinterpret_cast<const __m128i*>(picture + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i),
                     _mm_subs_epu8(_mm_loadu_si128(source), spread));
  }
  return i;
}

// Sixteen pixels a step, then four; SSE2 is on every x86-64. Returns how many pixels it did.
std::size_t dissolve_sse2(Pixel32* frame, const Pixel32* picture, const std::uint8_t* map,
                          std::size_t count, std::uint8_t fade) {
  const __m128i level = _mm_set1_epi8(static_cast<char>(fade));
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i excess =
        _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i)), level);
    const __m128i pairs[2] = {_mm_unpacklo_epi8(excess, excess), _mm_unpackhi_epi8(excess, excess)};
    for (int k = 0; k < 4; ++k) {
      const __m128i pair = pairs[k / 2];
      const __m128i spread =
          k % 2 == 0 ? _mm_unpacklo_epi16(pair, pair) : _mm_unpackhi_epi16(pair, pair);
      const auto* source = reinterpret_cast<const __m128i*>(picture + i + 4 * k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i + 4 * k),
                       _mm_subs_epu8(_mm_loadu_si128(source), _mm_or_si128(spread, fourth)));
    }
  }
  return dissolve_fours(frame, picture, map, count, i, level);
}

// The shuffle controls that widen excesses first .. first + 7 to eight pixels of (v, v, v, 0).
constexpr std::array<std::uint8_t, 32> spread_control(int first) {
  std::array<std::uint8_t, 32> control{};
  for (int pixel = 0; pixel < 8; ++pixel) {
    for (int byte = 0; byte < 4; ++byte) {
      control[4 * pixel + byte] = byte == 3 ? 0x80 : static_cast<std::uint8_t>(first + pixel);
    }
  }
  return control;
}
constexpr std::array<std::uint8_t, 32> kSpreadControls[2] = {spread_control(0), spread_control(8)};

// Sixteen pixels a step in two registers, then four, compiled for AVX2 and run only where the processor
// has it.
__attribute__((target("avx2"))) std::size_t dissolve_avx2(Pixel32* frame, const Pixel32* picture,
                                                          const std::uint8_t* map,
                                                          std::size_t count, std::uint8_t fade) {
  const __m128i level = _mm_set1_epi8(static_cast<char>(fade));
  const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  // Within each 128-bit half a shuffle can only reach its own half's bytes, so the sixteen
  // excesses sit in both halves and each of the two controls picks eight of them, four a half.
  // A control byte with its top bit set gives 0, where the fourth byte's 255 is put in after.
  const __m256i spreads[2] = {
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSpreadControls[0].data())),
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSpreadControls[1].data()))};
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i excess =
        _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i)), level);
    const __m256i both = _mm256_broadcastsi128_si256(excess);
    for (int k = 0; k < 2; ++k) {
      const __m256i spread = _mm256_or_si256(_mm256_shuffle_epi8(both, spreads[k]), fourth);
      const auto* source = reinterpret_cast<const __m256i*>(picture + i + 8 * k);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + i + 8 * k),
                          _mm256_subs_epu8(_mm256_loadu_si256(source), spread));
    }
  }
  return dissolve_fours(frame, picture, map, count, i, level);
}

}  // namespace

#endif

namespace {

using DissolveSteps = std::size_t (*)(Pixel32* frame, const Pixel32* picture,
                                      const std::uint8_t* map, std::size_t count,
                                      std::uint8_t fade);

// The vector steps of `path`, or null.
DissolveSteps dissolve_steps(DissolvePath path) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  switch (path) {
    case DissolvePath::kSse2:
      return dissolve_sse2;
    case DissolvePath::kAvx2:
      return processor_has_avx2() ? dissolve_avx2 : nullptr;
    case DissolvePath::kPixels:
      break;
  }
#else
  (void)path;
#endif
  return nullptr;
}

}  // namespace

bool intro_dissolve_available(DissolvePath path) {
  return path == DissolvePath::kPixels || dissolve_steps(path) != nullptr;
}

namespace {

// The dissolve of the `count` pixels from `first` on (those the pictures reach) along `path`.
void dissolve_range(FrameBuffer& frame, std::span<const Pixel32> picture,
                    std::span<const std::uint8_t> map, int fade, DissolvePath path,
                    std::size_t first, std::size_t count) {
  const std::size_t end =
      std::min({first + count, frame.size(), picture.size(), map.size()});
  if (first >= end) return;
  std::size_t done = first;
  const DissolveSteps steps = dissolve_steps(path);
  // A level outside a byte wraps the excess in the one-pixel form; those are left to it whole.
  if (steps && fade >= 0 && fade <= 255) {
    done += steps(frame.data() + first, picture.data() + first, map.data() + first, end - first,
                  static_cast<std::uint8_t>(fade));
  }
  // The last few pixels, or all of them.
  dissolve_pixels(frame, picture, map, fade, done, end);
}

DissolvePath widest_dissolve() {
  static const DissolvePath widest = intro_dissolve_available(DissolvePath::kAvx2)
                                         ? DissolvePath::kAvx2
                                         : intro_dissolve_available(DissolvePath::kSse2)
                                               ? DissolvePath::kSse2
                                               : DissolvePath::kPixels;
  return widest;
}

// The dissolved picture as the ground under the spheres, drawn only where no sphere block lands.
struct DissolveGround {
  std::span<const Pixel32> picture;
  std::span<const std::uint8_t> map;
  int fade;
  DissolvePath path;
};

void dissolve_ground(void* context, FrameBuffer& frame, int first, int count) {
  const auto& ground = *static_cast<const DissolveGround*>(context);
  dissolve_range(frame, ground.picture, ground.map, ground.fade, ground.path,
                 static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

}  // namespace

void intro_dissolve_path(FrameBuffer& frame, std::span<const Pixel32> picture,
                         std::span<const std::uint8_t> map, int fade, DissolvePath path) {
  dissolve_range(frame, picture, map, fade, path, 0, frame.size());
}

void intro_dissolve(FrameBuffer& frame, std::span<const Pixel32> picture,
                    std::span<const std::uint8_t> map, int fade) {
  intro_dissolve_path(frame, picture, map, fade, widest_dissolve());
}

void scene_intro_build(Demo& demo) {
  RayScene& scene = demo.ray_a;
  scene.sphere_count = 0;
  static_assert(kIntroSpheres.size() <= static_cast<std::size_t>(kRaySpheres));
  for (const IntroSphere& s : kIntroSpheres) {
    raytrace_add_sphere(scene, s.x, s.y, s.z, s.radius, s.colour, kRaySphereKind);
  }
  scene.background = kIntroBackground;
  scene.camera.eye = {0.0, 0.0, 0.0};
  scene.camera.target = {0.0, 0.0, 0.0};
}

void scene_intro_frame(Demo& demo, float t) {
  const double time = t;
  // The frame of dissolving the whole picture and casting the spheres over it, with the picture
  // dissolved only where it shows between them.
  DissolveGround ground{demo.pictures.intro, demo.pictures.barnet, intro_fade(time),
                        widest_dissolve()};
  demo.ray_a.camera.eye = intro_eye(time);
  raytrace_render_over(demo.ray_a, demo.frame, {dissolve_ground, &ground});
  overlay_keyed(demo.frame, demo.pictures.logo, kLogoCaption, kCaptionFullWeight);
}
