#include "render/lighting.h"

#include <cmath>

#include "core/vector_clones.h"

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

Vec4 face_centre(const Face& face) {
  const Vec4& p0 = face.vertex[0]->view_position;
  const Vec4& p1 = face.vertex[1]->view_position;
  const Vec4& p2 = face.vertex[2]->view_position;
  return {(p0.x + p1.x + p2.x) / 3.0f, (p0.y + p1.y + p2.y) / 3.0f, (p0.z + p1.z + p2.z) / 3.0f,
          0.0f};
}

// The face routines add the ambient once, after the lights: each channel min(255, sum). Inlined
// into both, so that each clone of theirs carries it.
[[gnu::always_inline]] inline void light_face(const Scene& scene, Face& face,
                                              const Channels* fixed_colour) {
  const Channels lights =
      accumulate_lights(scene, face.view_normal, face_centre(face), {0, 0, 0}, fixed_colour);
  const Channels ambient = channels_of(scene.ambient);
  const Channels lit = {std::min(kChannelMax, ambient.blue + lights.blue),
                        std::min(kChannelMax, ambient.green + lights.green),
                        std::min(kChannelMax, ambient.red + lights.red)};
  face.lit_colour = with_channels(face.lit_colour, lit);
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
