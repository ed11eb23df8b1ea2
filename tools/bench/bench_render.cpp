// The scene renderer on one mesh of a few thousand faces filling a good part of the frame, lit and
// textured, the depth buffer reset before every frame as the scenes do; and the same sphere cut
// into 1k to 64k faces, whose time per face shows what the renderer costs beyond the pixels it
// fills. Read against BM_memcpy_frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "render/render.h"
#include "scene/mesh.h"
#include "scene/scene.h"

namespace {

constexpr int kRings = 40;
constexpr int kSegments = 50;  // 2 x 50 x 39 = 3,900 faces
constexpr float kRadius = 150.0f;

// A sphere of `rings` x `segments` corners, wound to face the outside viewer, prepared as a loaded
// mesh is; the camera sees it from 400 away, so about half its faces survive culling.
MeshObject& add_sphere(Scene& scene, Material& material, int rings, int segments) {
  auto object = object_create();
  for (int r = 0; r < rings; ++r) {
    const double polar = std::numbers::pi * r / (rings - 1);
    for (int s = 0; s < segments; ++s) {
      const double azimuth = 2 * std::numbers::pi * s / segments;
      Vertex v{};
      v.position = {static_cast<float>(kRadius * std::sin(polar) * std::cos(azimuth)),
                    static_cast<float>(kRadius * std::cos(polar)),
                    static_cast<float>(kRadius * std::sin(polar) * std::sin(azimuth)), 0.0f};
      v.u = static_cast<std::uint8_t>(s * 255 / segments);
      v.v = static_cast<std::uint8_t>(r * 255 / rings);
      object->vertices.push_back(v);
    }
  }
  const auto corner = [segments](int r, int s) { return r * segments + s % segments; };
  for (int r = 0; r + 1 < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const int a = corner(r, s), b = corner(r, s + 1), c = corner(r + 1, s + 1),
                d = corner(r + 1, s);
      for (const auto& f : {std::array{a, b, c}, std::array{a, c, d}}) {
        Face face = face_create();
        face.index = {f[0], f[1], f[2]};
        object->faces.push_back(face);
      }
    }
  }
  mesh_link_faces(*object);
  mesh_compute_normals(*object);
  mesh_compute_pivot(*object);
  mesh_build_bounds(*object);
  object_set_material(*object, material);
  object->rotation = {0.3f, 0.6f, 0.0f, 0.0f};
  scene.objects.push_back(std::move(object));
  return *scene.objects.back();
}

struct BenchScene {
  std::unique_ptr<Scene> scene = scene_create();
  std::vector<Pixel32> texture = std::vector<Pixel32>(kTexturePixels);
  std::unique_ptr<FrameBuffer> frame = std::make_unique<FrameBuffer>();
  std::unique_ptr<DepthBuffer> depth = std::make_unique<DepthBuffer>();

  explicit BenchScene(ShadingType shading, int rings = kRings, int segments = kSegments) {
    scene_add_camera(*scene, "eye", 0, -80, -400, 0, 0, 0, 256);
    scene->ambient = pixel_rgb(20, 20, 30);
    scene_add_omni_light(*scene, "key", -300, -300, -200, 255, 200, 150, 1000.0f);
    scene_add_omni_light(*scene, "fill", 300, 100, -300, 60, 90, 200, 1000.0f);
    scene_add_spot_light(*scene, "spot", 0, -500, -100, 0, 0, 0, 200, 60, 60, 20.0f, 50.0f);
    for (int i = 0; i < kTexturePixels; ++i) {
      texture[static_cast<std::size_t>(i)] = ((i >> 4) ^ (i >> 12)) & 1 ? 0xF0C040 : 0x3040C0;
    }
    Material& material = scene_add_material(*scene, "m");
    material_set_all(material, shading, texture, 200, 180, 160);
    add_sphere(*scene, material, rings, segments);
    frame->fill(pixel_rgb(10, 10, 20));
  }
};

void render_frames(benchmark::State& state, ShadingType shading, int rings = kRings,
                   int segments = kSegments) {
  BenchScene bench(shading, rings, segments);
  for (auto _ : state) {
    bench.depth->fill(kDepthEmpty);
    exit_on_failure(scene_render(*bench.scene, *bench.frame, *bench.depth));
    benchmark::DoNotOptimize(bench.frame->data());
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = static_cast<double>(bench.scene->objects.front()->faces.size());
}

void BM_scene_render_lit(benchmark::State& state) { render_frames(state, kShadingLitLights); }
BENCHMARK(BM_scene_render_lit);

void BM_scene_render_textured(benchmark::State& state) { render_frames(state, kShadingTexture); }
BENCHMARK(BM_scene_render_textured);

void BM_scene_render_shade_texture(benchmark::State& state) {
  render_frames(state, kShadingShadeTexture);
}
BENCHMARK(BM_scene_render_shade_texture);

// The argument is the face count, 2 x segments x (rings - 1) with twice as many segments as rings:
// 1,024, 4,096, 16,384 or 65,536. face_time is the frame's time divided by the faces.
void render_faces(benchmark::State& state, ShadingType shading) {
  const auto faces = static_cast<int>(state.range(0));
  const int rings = static_cast<int>(std::lround(std::sqrt(faces / 4.0))) + 1;
  render_frames(state, shading, rings, 2 * (rings - 1));
  state.counters["face_time"] =
      benchmark::Counter(state.counters["faces"], benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_sphere_faces_lit(benchmark::State& state) { render_faces(state, kShadingLitLights); }
BENCHMARK(BM_sphere_faces_lit)->RangeMultiplier(4)->Range(1024, 65536);

void BM_sphere_faces_textured(benchmark::State& state) { render_faces(state, kShadingTexture); }
BENCHMARK(BM_sphere_faces_textured)->RangeMultiplier(4)->Range(1024, 65536);

void BM_sphere_faces_shade_texture(benchmark::State& state) {
  render_faces(state, kShadingShadeTexture);
}
BENCHMARK(BM_sphere_faces_shade_texture)->RangeMultiplier(4)->Range(1024, 65536);

// The same frame with the depth reset alone, so the renderer's share can be read off.
void BM_depth_reset(benchmark::State& state) {
  BenchScene bench(kShadingHidden);
  for (auto _ : state) {
    bench.depth->fill(kDepthEmpty);
    benchmark::DoNotOptimize(bench.depth->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_depth_reset);

}  // namespace
