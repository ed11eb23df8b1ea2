#include "render/lighting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/processor.h"
#include "core/vector_clones.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DIMSK_LIGHT_AVX2 1
#endif

// Each formula is evaluated in double and rounded to float where its result is kept, as the
// floating-point unit the light model was tuned on does with its wider registers.
// The three routines are built for AVX2 beside the baseline, the light model inlined into each;
// the AVX2 target has no fused multiply-add, so both give the same colours.

namespace {

constexpr float kSpotAngleScale = 90.0f;  // n . axis of 1 reads as 90 "degrees" off the edge
constexpr int kChannelMax = 255;

// Blue, green and red accumulators, each 0..255.
struct Channels {
  int blue;
  int green;
  int red;
};

Channels channels_of(Pixel32 colour) {
  return {pixel_blue(colour), pixel_green(colour), pixel_red(colour)};
}

float dot3(const Vec4& a, const Vec4& b) {
  return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                            static_cast<double>(a.z) * b.z);
}

// colour byte * factor + accumulator, truncated toward zero and held within 0..255. The bounds
// are applied before the conversion, so a huge factor (a light almost at the point) saturates
// instead of overflowing the integer, and a value that is not a number adds up to 0.
inline int add_channel(int accumulator, int colour_byte, float factor) {
  const double value = static_cast<double>(colour_byte) * factor + accumulator;
  if (!(value > 0.0)) return 0;
  if (value >= kChannelMax) return kChannelMax;
  return static_cast<int>(value);
}

inline void add_light(Channels& sum, const Channels& colour, float factor) {
  sum.red = add_channel(sum.red, colour.red, factor);
  sum.green = add_channel(sum.green, colour.green, factor);
  sum.blue = add_channel(sum.blue, colour.blue, factor);
}

// The light model, inline so that a face or vertex with several lights keeps it all in registers.
inline LightDirection direction_between(const Vec4& first, const Vec4& second) {
  const float dx = first.x - second.x;
  const float dy = first.y - second.y;
  const float dz = first.z - second.z;
  const double squared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                         static_cast<double>(dz) * dz;
  if (squared == 0.0) return {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f};
  const float r = static_cast<float>(1.0 / std::sqrt(squared));
  return {{dx * r, dy * r, dz * r, 0.0f}, r};
}

inline float spot_light_factor(const SpotLight& light, const Vec4& normal) {
  float g = 1.0f - dot3(normal, light.view_direction);
  if (g < 0.0f) g = 0.0f;
  if (g > 1.0f) g = 1.0f;
  const float a = (1.0f - g) * kSpotAngleScale;
  float f = 0.0f;
  if (a <= light.hotspot) f = 1.0f;
  if (a >= light.falloff) f = 0.0f;
  if (light.hotspot < a && a < light.falloff) {
    f = static_cast<float>((static_cast<double>(light.falloff) - a) /
                           (static_cast<double>(light.falloff) - light.hotspot));
  }
  return f;
}

inline float omni_light_factor(const OmniLight& light, const Vec4& normal, const Vec4& point) {
  const LightDirection toward = direction_between(light.view_position, point);
  // range / distance, with the distance known by its reciprocal.
  const float w = light.range * toward.inverse_distance;
  float k = -dot3(normal, toward.direction);
  if (k < 0.0f) k = 0.0f;
  if (k > 1.0f) k = 1.0f;
  return k * w;
}

// Every spot light in list order, then every omni light, each contributing either its own colour
// or `fixed_colour` when one is given.
// Inlined into both callers: its three channels then never pass through memory.
[[gnu::always_inline]] inline Channels accumulate_lights(const Scene& scene, const Vec4& normal,
                                                         const Vec4& point, Channels start,
                                                         const Channels* fixed_colour) {
  Channels sum = start;
  for (const auto& spot : scene.spot_lights) {
    const Channels colour = fixed_colour ? *fixed_colour : channels_of(spot->colour);
    add_light(sum, colour, spot_light_factor(*spot, normal));
  }
  for (const auto& omni : scene.omni_lights) {
    const Channels colour = fixed_colour ? *fixed_colour : channels_of(omni->colour);
    add_light(sum, colour, omni_light_factor(*omni, normal, point));
  }
  return sum;
}

// Keeps the fourth byte of the colour word the result replaces.
Pixel32 with_channels(Pixel32 previous, const Channels& c) {
  return pixel_rgb(static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green),
                   static_cast<std::uint8_t>(c.blue), pixel_fourth(previous));
}

// Per coordinate the sum of the corners, then the division: kept in two steps so that the
// batches can divide four sums at once.
[[gnu::always_inline]] inline Vec4 face_corner_sum(const Face& face) {
  const Vec4& p0 = face.vertex[0]->view_position;
  const Vec4& p1 = face.vertex[1]->view_position;
  const Vec4& p2 = face.vertex[2]->view_position;
  return {p0.x + p1.x + p2.x, p0.y + p1.y + p2.y, p0.z + p1.z + p2.z, 0.0f};
}

constexpr float kCornersPerFace = 3.0f;

Vec4 face_centre(const Face& face) {
  const Vec4 sum = face_corner_sum(face);
  return {sum.x / kCornersPerFace, sum.y / kCornersPerFace, sum.z / kCornersPerFace, 0.0f};
}

inline Channels face_result(const Channels& ambient, const Channels& lights) {
  return {std::min(kChannelMax, ambient.blue + lights.blue),
          std::min(kChannelMax, ambient.green + lights.green),
          std::min(kChannelMax, ambient.red + lights.red)};
}

// The face routines add the ambient once, after the lights: each channel min(255, sum). Inlined
// into both, so that each clone of theirs carries it.
[[gnu::always_inline]] inline void light_face(const Scene& scene, Face& face,
                                              const Channels* fixed_colour) {
  const Channels lights =
      accumulate_lights(scene, face.view_normal, face_centre(face), {0, 0, 0}, fixed_colour);
  face.lit_colour = with_channels(face.lit_colour, face_result(channels_of(scene.ambient), lights));
}

// ---- Eight points at a time -------------------------------------------------------------------

constexpr int kLanes = 8;

// Up to eight points to light, one per lane; the lanes past `count` repeat the last point.
struct LightLanes {
  alignas(32) float nx[kLanes], ny[kLanes], nz[kLanes];  // normals
  alignas(32) float px[kLanes], py[kLanes], pz[kLanes];  // lit points
  // Blue, green and red of each lane's own colour, spread by every light in place of the light's
  // colour (the material routine); unread otherwise.
  alignas(32) double fixed[3][kLanes];
  int count;
};

struct LaneChannels {
  alignas(32) int blue[kLanes], green[kLanes], red[kLanes];
};

void set_lane(LightLanes& lanes, int l, const Vec4& normal, const Vec4& point) {
  lanes.nx[l] = normal.x;
  lanes.ny[l] = normal.y;
  lanes.nz[l] = normal.z;
  lanes.px[l] = point.x;
  lanes.py[l] = point.y;
  lanes.pz[l] = point.z;
}

using LightKernel = void (*)(const Scene& scene, const LightLanes& lanes, bool fixed,
                             const Channels& start, LaneChannels& out);

// The plain path: each lane through the single-point model.
void light_lanes_plain(const Scene& scene, const LightLanes& lanes, bool fixed,
                       const Channels& start, LaneChannels& out) {
  for (int l = 0; l < lanes.count; ++l) {
    const Vec4 normal{lanes.nx[l], lanes.ny[l], lanes.nz[l], 0.0f};
    const Vec4 point{lanes.px[l], lanes.py[l], lanes.pz[l], 0.0f};
    const Channels colour{static_cast<int>(lanes.fixed[0][l]), static_cast<int>(lanes.fixed[1][l]),
                          static_cast<int>(lanes.fixed[2][l])};
    const Channels sum = accumulate_lights(scene, normal, point, start, fixed ? &colour : nullptr);
    out.blue[l] = sum.blue;
    out.green[l] = sum.green;
    out.red[l] = sum.red;
  }
}

}  // namespace

#if defined(DIMSK_LIGHT_AVX2)
// Each lane does the plain path's operations, rounded the same way.
DIMSK_AVX2_BEGIN

namespace {

// The eight lanes as two vectors of four: one group's long chains (square root, division, the
// channel sums) leave room for the other's.
constexpr int kVectorLanes = 4;

struct LaneSums {
  __m256d blue, green, red;  // whole numbers 0..255
};

// add_channel in four lanes: the bounds before the truncation, a value that is not a number
// giving 0 (max returns its second operand then).
inline __m256d add_channel4(__m256d accumulator, __m256d colour, __m128 factor) {
  const __m256d value = _mm256_add_pd(_mm256_mul_pd(colour, _mm256_cvtps_pd(factor)), accumulator);
  const __m256d held = _mm256_min_pd(_mm256_max_pd(value, _mm256_setzero_pd()),
                                     _mm256_set1_pd(kChannelMax));
  return _mm256_round_pd(held, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

inline void add_light4(LaneSums& sum, const __m256d colour[3], __m128 factor) {
  sum.red = add_channel4(sum.red, colour[2], factor);
  sum.green = add_channel4(sum.green, colour[1], factor);
  sum.blue = add_channel4(sum.blue, colour[0], factor);
}

// dot3 of four float vectors with one direction: the products and sums in double, rounded once.
inline __m128 dot4(const __m256d n[3], __m256d x, __m256d y, __m256d z) {
  const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(n[0], x), _mm256_mul_pd(n[1], y)),
                                    _mm256_mul_pd(n[2], z));
  return _mm256_cvtpd_ps(sum);
}

// value where `below` holds, else x; value where `above` holds: a clamp that keeps a NaN.
inline __m128 clamp_unit4(__m128 x) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  x = _mm_blendv_ps(x, zero, _mm_cmplt_ps(x, zero));
  return _mm_blendv_ps(x, one, _mm_cmpgt_ps(x, one));
}

inline __m128 spot_factor4(const SpotLight& light, const __m256d n[3]) {
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 g = clamp_unit4(_mm_sub_ps(
      one, dot4(n, _mm256_set1_pd(light.view_direction.x), _mm256_set1_pd(light.view_direction.y),
                _mm256_set1_pd(light.view_direction.z))));
  const __m128 a = _mm_mul_ps(_mm_sub_ps(one, g), _mm_set1_ps(kSpotAngleScale));
  const __m128 hotspot = _mm_set1_ps(light.hotspot), falloff = _mm_set1_ps(light.falloff);
  __m128 f = _mm_and_ps(_mm_cmple_ps(a, hotspot), one);
  f = _mm_blendv_ps(f, zero, _mm_cmpge_ps(a, falloff));
  const __m128 between = _mm_and_ps(_mm_cmplt_ps(hotspot, a), _mm_cmplt_ps(a, falloff));
  if (_mm_movemask_ps(between) == 0) return f;  // no lane on the ramp: spare the division
  const __m256d falloff_d = _mm256_set1_pd(light.falloff);
  const __m256d width = _mm256_set1_pd(static_cast<double>(light.falloff) - light.hotspot);
  const __m128 ramp =
      _mm256_cvtpd_ps(_mm256_div_pd(_mm256_sub_pd(falloff_d, _mm256_cvtps_pd(a)), width));
  return _mm_blendv_ps(f, ramp, between);
}

inline __m128 omni_factor4(const OmniLight& light, const __m256d n[3], __m128 px, __m128 py,
                           __m128 pz) {
  const __m128 dx = _mm_sub_ps(_mm_set1_ps(light.view_position.x), px);
  const __m128 dy = _mm_sub_ps(_mm_set1_ps(light.view_position.y), py);
  const __m128 dz = _mm_sub_ps(_mm_set1_ps(light.view_position.z), pz);
  const __m256d dxd = _mm256_cvtps_pd(dx), dyd = _mm256_cvtps_pd(dy), dzd = _mm256_cvtps_pd(dz);
  const __m256d squared = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(dxd, dxd), _mm256_mul_pd(dyd, dyd)), _mm256_mul_pd(dzd, dzd));
  // Where the light is at the point: no direction and a reciprocal distance of 0.
  const __m256d at_point_d = _mm256_cmp_pd(squared, _mm256_setzero_pd(), _CMP_EQ_OQ);
  const __m128 at_point = _mm_castpd_ps(_mm_castps_pd(_mm_shuffle_ps(
      _mm256_castps256_ps128(_mm256_castpd_ps(at_point_d)),
      _mm256_extractf128_ps(_mm256_castpd_ps(at_point_d), 1), _MM_SHUFFLE(2, 0, 2, 0))));
  const __m128 r = _mm_andnot_ps(
      at_point,
      _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(squared))));
  const __m256d lx = _mm256_cvtps_pd(_mm_andnot_ps(at_point, _mm_mul_ps(dx, r)));
  const __m256d ly = _mm256_cvtps_pd(_mm_andnot_ps(at_point, _mm_mul_ps(dy, r)));
  const __m256d lz = _mm256_cvtps_pd(_mm_andnot_ps(at_point, _mm_mul_ps(dz, r)));
  const __m128 w = _mm_mul_ps(_mm_set1_ps(light.range), r);
  const __m128 k = clamp_unit4(_mm_xor_ps(dot4(n, lx, ly, lz), _mm_set1_ps(-0.0f)));
  return _mm_mul_ps(k, w);
}

// One group of four lanes, from lane `first` on.
struct LaneGroup {
  __m256d n[3];
  __m128 px, py, pz;
  __m256d own[3];
  LaneSums sum;
};

inline void load_group(const LightLanes& lanes, int first, const Channels& start, LaneGroup& g) {
  g.n[0] = _mm256_cvtps_pd(_mm_load_ps(lanes.nx + first));
  g.n[1] = _mm256_cvtps_pd(_mm_load_ps(lanes.ny + first));
  g.n[2] = _mm256_cvtps_pd(_mm_load_ps(lanes.nz + first));
  g.px = _mm_load_ps(lanes.px + first);
  g.py = _mm_load_ps(lanes.py + first);
  g.pz = _mm_load_ps(lanes.pz + first);
  for (int c = 0; c < 3; ++c) g.own[c] = _mm256_load_pd(lanes.fixed[c] + first);
  g.sum = {_mm256_set1_pd(start.blue), _mm256_set1_pd(start.green), _mm256_set1_pd(start.red)};
}

inline void store_group(const LaneGroup& g, int first, LaneChannels& out) {
  _mm_store_si128(reinterpret_cast<__m128i*>(out.blue + first), _mm256_cvttpd_epi32(g.sum.blue));
  _mm_store_si128(reinterpret_cast<__m128i*>(out.green + first),
                  _mm256_cvttpd_epi32(g.sum.green));
  _mm_store_si128(reinterpret_cast<__m128i*>(out.red + first), _mm256_cvttpd_epi32(g.sum.red));
}

void light_lanes_avx2(const Scene& scene, const LightLanes& lanes, bool fixed,
                      const Channels& start, LaneChannels& out) {
  // Both groups always: past the batch's end the lanes repeat its last point.
  constexpr int groups = kLanes / kVectorLanes;
  LaneGroup g[groups];
  for (int h = 0; h < groups; ++h) load_group(lanes, h * kVectorLanes, start, g[h]);
  const auto colour_of = [&](Pixel32 light_colour, const LaneGroup& group, __m256d colour[3]) {
    if (fixed) {
      for (int c = 0; c < 3; ++c) colour[c] = group.own[c];
      return;
    }
    colour[0] = _mm256_set1_pd(pixel_blue(light_colour));
    colour[1] = _mm256_set1_pd(pixel_green(light_colour));
    colour[2] = _mm256_set1_pd(pixel_red(light_colour));
  };
  __m256d colour[3];
  for (const auto& spot : scene.spot_lights) {
    for (int h = 0; h < groups; ++h) {
      colour_of(spot->colour, g[h], colour);
      add_light4(g[h].sum, colour, spot_factor4(*spot, g[h].n));
    }
  }
  for (const auto& omni : scene.omni_lights) {
    for (int h = 0; h < groups; ++h) {
      colour_of(omni->colour, g[h], colour);
      add_light4(g[h].sum, colour, omni_factor4(*omni, g[h].n, g[h].px, g[h].py, g[h].pz));
    }
  }
  for (int h = 0; h < groups; ++h) store_group(g[h], h * kVectorLanes, out);
}

}  // namespace

DIMSK_AVX2_END
#endif  // DIMSK_LIGHT_AVX2

namespace {

// Chosen at the first batch, once the processor's features are known.
LightKernel light_kernel() {
#if defined(DIMSK_LIGHT_AVX2)
  static const LightKernel kernel = processor_has_avx2() ? light_lanes_avx2 : light_lanes_plain;
  return kernel;
#else
  return light_lanes_plain;
#endif
}

// The lanes past the batch's end repeat its last point, so that they compute something harmless.
void pad_lanes(LightLanes& lanes) {
  for (int l = lanes.count; l < kLanes; ++l) {
    const int last = lanes.count - 1;
    lanes.nx[l] = lanes.nx[last];
    lanes.ny[l] = lanes.ny[last];
    lanes.nz[l] = lanes.nz[last];
    lanes.px[l] = lanes.px[last];
    lanes.py[l] = lanes.py[last];
    lanes.pz[l] = lanes.pz[last];
    for (auto& channel : lanes.fixed) channel[l] = channel[last];
  }
}

// The lanes' own colours, for batches lit with the lights' colours, which read them nowhere but
// must not read them uninitialised.
void clear_colours(LightLanes& lanes) {
  for (auto& channel : lanes.fixed) std::fill(std::begin(channel), std::end(channel), 0.0);
}

void light_faces(const Scene& scene, std::span<Face* const> faces, bool fixed) {
  const Channels ambient = channels_of(scene.ambient);
  // Without colours of their own the lanes' colours stay 0 from batch to batch: zeroed once.
  LightLanes lanes;
  if (!fixed) clear_colours(lanes);
  for (std::size_t first = 0; first < faces.size(); first += kLanes) {
    lanes.count = static_cast<int>(std::min<std::size_t>(kLanes, faces.size() - first));
    for (int l = 0; l < lanes.count; ++l) {
      const Face& face = *faces[first + static_cast<std::size_t>(l)];
      set_lane(lanes, l, face.view_normal, face_corner_sum(face));
      if (fixed) {
        const Pixel32 colour = face.material->colour;
        lanes.fixed[0][l] = pixel_blue(colour);
        lanes.fixed[1][l] = pixel_green(colour);
        lanes.fixed[2][l] = pixel_red(colour);
      }
    }
    pad_lanes(lanes);
    // The centres: each sum divided by 3, a vector of lanes to a division.
    using Floats = float __attribute__((vector_size(sizeof(float) * kLanes)));
    for (float* sums : {lanes.px, lanes.py, lanes.pz}) {
      Floats v;
      std::memcpy(&v, sums, sizeof v);
      v /= kCornersPerFace;
      std::memcpy(sums, &v, sizeof v);
    }
    LaneChannels lit;
    light_kernel()(scene, lanes, fixed, {0, 0, 0}, lit);
    for (int l = 0; l < lanes.count; ++l) {
      Face& face = *faces[first + static_cast<std::size_t>(l)];
      face.lit_colour = with_channels(
          face.lit_colour, face_result(ambient, {lit.blue[l], lit.green[l], lit.red[l]}));
    }
  }
}

}  // namespace

LightDirection compute_light_direction(const Vec4& first, const Vec4& second) {
  return direction_between(first, second);
}

float spot_factor(const SpotLight& light, const Vec4& normal) {
  return spot_light_factor(light, normal);
}

float omni_factor(const OmniLight& light, const Vec4& normal, const Vec4& point) {
  return omni_light_factor(light, normal, point);
}

DIMSK_VECTOR_CLONES void light_vertex(const Scene& scene, Vertex& vertex) {
  const Channels lit = accumulate_lights(scene, vertex.view_normal, vertex.view_position,
                                         channels_of(scene.ambient), nullptr);
  vertex.lit_colour = with_channels(vertex.lit_colour, lit);
}

DIMSK_VECTOR_CLONES void light_face_material(const Scene& scene, Face& face) {
  const Channels material = channels_of(face.material->colour);
  light_face(scene, face, &material);
}

DIMSK_VECTOR_CLONES void light_face_lights(const Scene& scene, Face& face) {
  light_face(scene, face, nullptr);
}

void light_faces_material(const Scene& scene, std::span<Face* const> faces) {
  light_faces(scene, faces, true);
}

void light_faces_lights(const Scene& scene, std::span<Face* const> faces) {
  light_faces(scene, faces, false);
}

void light_vertices(const Scene& scene, std::span<Vertex* const> vertices) {
  const Channels ambient = channels_of(scene.ambient);
  LightLanes lanes;
  clear_colours(lanes);
  for (std::size_t first = 0; first < vertices.size(); first += kLanes) {
    lanes.count = static_cast<int>(std::min<std::size_t>(kLanes, vertices.size() - first));
    for (int l = 0; l < lanes.count; ++l) {
      const Vertex& vertex = *vertices[first + static_cast<std::size_t>(l)];
      set_lane(lanes, l, vertex.view_normal, vertex.view_position);
    }
    pad_lanes(lanes);
    LaneChannels lit;
    light_kernel()(scene, lanes, false, ambient, lit);
    for (int l = 0; l < lanes.count; ++l) {
      Vertex& vertex = *vertices[first + static_cast<std::size_t>(l)];
      vertex.lit_colour = with_channels(vertex.lit_colour, {lit.blue[l], lit.green[l], lit.red[l]});
    }
  }
}
