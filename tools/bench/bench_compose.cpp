// The compositing passes over one frame, each to be read against BM_memcpy_frame: a full-frame
// blend toward a picture, a darken pass driven by an intensity map, one pass of glow echoes, the
// whole glow, the blob swarm, a strip scroller, a keyed caption, and the scenes' frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/fatal.h"
#include "core/types.h"
#include "driver/blobs.h"
#include "driver/compose.h"
#include "driver/compose_path.h"
#include "driver/demo.h"
#include "driver/pictures.h"
#include "driver/scenes.h"
#include "driver/timeline.h"
#include "video/present.h"

namespace {

std::vector<Pixel32> noise_picture(std::size_t count, std::uint32_t seed) {
  std::vector<Pixel32> pixels(count);
  std::uint32_t x = seed;
  for (Pixel32& p : pixels) {
    x = x * 1664525u + 1013904223u;
    p = x >> 8;
  }
  return pixels;
}

void count_frame_bytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * kFramePixels *
                          static_cast<std::int64_t>(sizeof(Pixel32)));
}

void BM_blend_frame(benchmark::State& state) {
  auto frame = std::make_unique<FrameBuffer>();
  const std::vector<Pixel32> start = noise_picture(kFramePixels, 1);
  const std::vector<Pixel32> picture = noise_picture(kFramePixels, 2);
  std::copy(start.begin(), start.end(), frame->begin());
  for (auto _ : state) {
    for (int i = 0; i < kFramePixels; ++i) (*frame)[i] = blend_pixel((*frame)[i], picture[i], 232);
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}
BENCHMARK(BM_blend_frame);

// Darken by the excess of a map over a fade level, the shape of a dissolve.
void BM_darken_by_map(benchmark::State& state) {
  auto frame = std::make_unique<FrameBuffer>();
  const std::vector<Pixel32> picture = noise_picture(kFramePixels, 3);
  std::vector<std::uint8_t> map(kFramePixels);
  for (int i = 0; i < kFramePixels; ++i) map[i] = static_cast<std::uint8_t>(i * 7 + i / 640);
  const int fade = 80;
  for (auto _ : state) {
    for (int i = 0; i < kFramePixels; ++i) {
      const int excess = map[i] - fade;
      (*frame)[i] = darken(picture[i], static_cast<std::uint8_t>(excess > 0 ? excess : 0));
    }
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}
BENCHMARK(BM_darken_by_map);

void BM_frame_darken(benchmark::State& state) {
  auto frame = std::make_unique<FrameBuffer>();
  const std::vector<Pixel32> picture = noise_picture(kFramePixels, 4);
  std::copy(picture.begin(), picture.end(), frame->begin());
  for (auto _ : state) {
    frame_darken(*frame, 3);
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}
BENCHMARK(BM_frame_darken);

// One pass of echoes: the copy into the scratch plane and the four quadrants.
void BM_echo_pass(benchmark::State& state) {
  auto plane = std::make_unique<std::array<std::uint8_t, kFramePixels>>();
  auto scratch = std::make_unique<GlowScratch>();
  for (int i = 0; i < kFramePixels; ++i) (*plane)[i] = static_cast<std::uint8_t>(i % 61);
  for (auto _ : state) {
    std::copy(plane->begin(), plane->end(), scratch->begin());
    quadrant_echo(0, 0, *scratch, *plane);
    quadrant_echo(320, 0, *scratch, *plane);
    quadrant_echo(0, 200, *scratch, *plane);
    quadrant_echo(320, 200, *scratch, *plane);
    benchmark::DoNotOptimize(plane->data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}
BENCHMARK(BM_echo_pass);

void BM_glow_apply(benchmark::State& state) {
  auto plane = std::make_unique<std::array<std::uint8_t, kFramePixels>>();
  auto scratch = std::make_unique<GlowScratch>();
  auto swarm = std::make_unique<std::array<std::uint8_t, kFramePixels>>();
  for (int i = 0; i < kFramePixels; ++i) (*swarm)[i] = static_cast<std::uint8_t>(i % 61);
  auto frame = std::make_unique<FrameBuffer>();
  for (auto _ : state) {
    *plane = *swarm;
    glow_apply(*plane, *scratch, *frame);
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}
BENCHMARK(BM_glow_apply);

// 200 blobs of sizes 35 to 65 spread over the plane, each drawn by `draw`.
template <typename Draw>
void swarm(benchmark::State& state, Draw draw) {
  auto picture = std::make_unique<std::array<std::uint8_t, kBlobPixels>>();
  blob_table_build(*picture, kBlobProfileA, kBlobProfileB);
  auto plane = std::make_unique<std::array<std::uint8_t, kFramePixels>>();
  for (auto _ : state) {
    plane->fill(0);
    for (int n = 0; n < 200; ++n) {
      draw(40 + (n * 37) % 560, 60 + (n * 53) % 280, 35 + n % 31, *picture, *plane);
    }
    benchmark::DoNotOptimize(plane->data());
    benchmark::ClobberMemory();
  }
}

void BM_blob_swarm(benchmark::State& state) { swarm(state, blob_draw); }
BENCHMARK(BM_blob_swarm);

// The same swarm along each way of drawing a blob (0 plain, 1 shuffled, 2 permuted); one the
// processor lacks is skipped.
void BM_blob_swarm_path(benchmark::State& state) {
  const auto path = static_cast<BlobPath>(state.range(0));
  if (!blob_path_available(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  swarm(state, [path](int x, int y, int size, ConstBlobPicture picture, IntensityPlane plane) {
    blob_draw_path(path, x, y, size, picture, plane);
  });
}
BENCHMARK(BM_blob_swarm_path)->DenseRange(0, 2);

void BM_strip_scroller(benchmark::State& state) {
  auto frame = std::make_unique<FrameBuffer>();
  const std::vector<Pixel32> strip = noise_picture(64 * 1024, 5);
  std::int64_t offset = 0;
  for (auto _ : state) {
    strip_scroller(*frame, strip, kScroll2Strip, offset);
    offset += 7;
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_strip_scroller);

void BM_overlay_credits_page(benchmark::State& state) {
  auto frame = std::make_unique<FrameBuffer>();
  std::vector<Pixel32> page = noise_picture(640 * 42, 6);
  for (std::size_t i = 0; i < page.size(); i += 3) page[i] &= 0xFF00FFu;  // a third shown
  for (auto _ : state) {
    overlay_keyed(*frame, page, kCreditsCaption, 100);
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_overlay_credits_page);

// The depth passes with every pixel beyond their threshold: their worst case.
void BM_depth_fog(benchmark::State& state) {
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  const std::vector<Pixel32> picture = noise_picture(kFramePixels, 7);
  for (auto _ : state) {
    depth->fill(1000);
    depth_fog(*frame, *depth, picture, kSkyFogDepth, kSkyFogWeight);
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}
BENCHMARK(BM_depth_fog);

void BM_depth_blur(benchmark::State& state) {
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  depth->fill(200);
  const std::vector<Pixel32> picture = noise_picture(kFramePixels, 8);
  for (auto _ : state) {
    depth_blur(*frame, *depth, picture, kDepthBlurNear);
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}
BENCHMARK(BM_depth_blur);

// The blur along each vector path of the passes (0: four pixels to a vector, 1: eight), where the
// processor has it; the passes then go back to the widest.
void BM_depth_blur_path(benchmark::State& state) {
  if (!compose_use_path(static_cast<ComposePath>(state.range(0)))) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  BM_depth_blur(state);
  compose_use_widest_path();
}
BENCHMARK(BM_depth_blur_path)->DenseRange(0, 2);

// --- The scenes' frames -------------------------------------------------------------------------
//
// Each scene composed at a fixed music time, its 3D scene drawn too, from the pictures and scenes
// of the data library "auto" in the current directory (`make bench` runs in build/data), and
// presented at 32 bits.

struct LoadFailed {};

[[noreturn]] void throw_load_failed(int /*status*/) { throw LoadFailed{}; }

// The demo record with every scene and picture read, loaded once for all the scene benchmarks;
// null when the library is not here or lacks a member (the reader has said which).
Demo* bench_demo() {
  static std::unique_ptr<Demo> demo = [] {
    std::unique_ptr<Demo> loaded;
    if (!std::filesystem::exists(kLibraryFileName)) return loaded;
    loaded = std::make_unique<Demo>();
    program_set_exit_hook(throw_load_failed);
    try {
      pictures_allocate(loaded->pictures);
      scenes_load(loaded->scenes, loaded->pictures.library);
      pictures_read(loaded->pictures);
    } catch (const LoadFailed&) {
      loaded.reset();
    }
    program_set_exit_hook(nullptr);
    return loaded;
  }();
  return demo.get();
}

void BM_scene(benchmark::State& state, void (*scene_frame)(Demo&, float), std::uint8_t order,
              float seconds) {
  Demo* demo = bench_demo();
  if (demo == nullptr) {
    state.SkipWithError("needs the data library with its pictures in the current directory");
    return;
  }
  std::vector<std::uint8_t> display(static_cast<std::size_t>(present_line_bytes(32)) *
                                    kFrameHeight);
  Presentation presentation{display.data(), 32, 0};
  demo->clock.order = order;
  demo->clock.seconds = seconds;
  demo->cues = kCueListInitial;
  demo->cue_time = seconds - 0.3f;  // a caption near its brightest
  const float t = 0.2f * seconds;
  for (auto _ : state) {
    scene_frame(*demo, t);
    present_frame(presentation, demo->frame);
    benchmark::DoNotOptimize(display.data());
    benchmark::ClobberMemory();
  }
  count_frame_bytes(state);
}

BENCHMARK_CAPTURE(BM_scene, sky, scene_sky_frame, 6, 40.0f);
BENCHMARK_CAPTURE(BM_scene, house, scene_house_frame, 8, 50.0f);
BENCHMARK_CAPTURE(BM_scene, blobs, scene_blobs_frame, 9, 60.0f);
BENCHMARK_CAPTURE(BM_scene, depth, scene_depth_frame, 10, 70.0f);
BENCHMARK_CAPTURE(BM_scene, stars, scene_stars_frame, 14, 100.0f);
BENCHMARK_CAPTURE(BM_scene, normals, scene_normals_frame, 15, 110.0f);
BENCHMARK_CAPTURE(BM_scene, torus_fading, scene_torus_frame, 17, 130.0f);

}  // namespace
