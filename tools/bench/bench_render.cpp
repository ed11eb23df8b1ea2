// The scene renderer on one mesh of a few thousand faces filling a good part of the frame, lit and
// textured, the depth buffer reset before every frame as the scenes do. Read against
// BM_memcpy_frame.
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

// A sphere of kRings x kSegments corners, wound to face the outside viewer, prepared as a loaded
// mesh is; the camera sees it from 400 away, so about half its faces survive culling.
MeshObject& add_sphere(Scene& scene, Material& material) {
  auto object = object_create();
  for (int r = 0; r < kRings; ++r) {
    const double polar = std::numbers::pi * r / (kRings - 1);
    for (int s = 0; s < kSegments; ++s) {
      const double azimuth = 2 * std::numbers::pi * s / kSegments;
      Vertex v{};
      v.position = {static_cast<float>(kRadius * std::sin(polar) * std::cos(azimuth)),
                    static_cast<float>(kRadius * std::cos(polar)),
                    static_cast<float>(kRadius * std::sin(polar) * std::sin(azimuth)), 0.0f};
      v.u = static_cast<std::uint8_t>(s * 255 / kSegments);
      v.v = static_cast<std::uint8_t>(r * 255 / kRings);
      object->vertices.push_back(v);
    }
  }
  const auto corner = [](int r, int s) { return r * kSegments + s % kSegments; };
  for (int r = 0; r + 1 < kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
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

  explicit BenchScene(ShadingType shading) {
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
    add_sphere(*scene, material);
    frame->fill(pixel_rgb(10, 10, 20));
  }
};

void render_frames(benchmark::State& state, ShadingType shading) {
  BenchScene bench(shading);
  for (auto _ : state) {
    bench.depth->fill(kDepthEmpty);
    scene_render(*bench.scene, *bench.frame, *bench.depth);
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
