// The sphere scenes' per-frame passes: the ray caster on the intro's spheres, the intro's dissolve,
// and both scenes composed whole at fixed music times. Read them against BM_memcpy_frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/compose.h"
#include "driver/demo.h"
#include "driver/scene_intro.h"
#include "driver/scenes.h"
#include "raytrace/raytrace.h"
#include "video/present.h"

namespace {

// Pictures with the sizes of the library's and contents that exercise every branch: a picture of
// varied colours, a map covering all 256 levels, a logo and greeting pages whose key pixels come in
// runs like lettering.
std::unique_ptr<Demo> bench_demo() {
  auto demo = std::make_unique<Demo>();
  Pictures& pictures = demo->pictures;
  pictures.intro.resize(kFramePixels);
  pictures.barnet.resize(kFramePixels);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const int i = y * kFrameWidth + x;
      pictures.intro[i] = pixel_rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                    static_cast<std::uint8_t>(x ^ y));
      pictures.barnet[i] = static_cast<std::uint8_t>((x * 3 + y * 5) >> 2);
    }
  }
  const auto lettering = [](int x, int y) { return ((x / 3) ^ (y / 5)) % 4 == 0; };
  pictures.logo.resize(static_cast<std::size_t>(kLogoCaption.width) * kLogoCaption.height);
  for (int y = 0; y < kLogoCaption.height; ++y) {
    for (int x = 0; x < kLogoCaption.width; ++x) {
      pictures.logo[y * kLogoCaption.width + x] =
          lettering(x, y) ? pixel_rgb(250, 200, 40) : pixel_rgb(0, 0, 0);
    }
  }
  constexpr int kGreetsRows = 1000;
  pictures.greets.resize(static_cast<std::size_t>(kFrameWidth) * kGreetsRows);
  for (int y = 0; y < kGreetsRows; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      pictures.greets[y * kFrameWidth + x] =
          lettering(x, y) ? pixel_rgb(20, 0, 90) : pixel_rgb(0, 255, 0);
    }
  }
  scene_intro_build(*demo);
  return demo;
}

// A music time given in seconds of the timer; scene 1 starts at 0, so its t is 0.2 x seconds.
constexpr float kSceneTimeScale = 0.2f;

void BM_raytrace_render_scene_a(benchmark::State& state) {
  auto demo = bench_demo();
  scene_intro_frame(*demo, kSceneTimeScale * static_cast<float>(state.range(0)));  // places the eye
  for (auto _ : state) {
    raytrace_render(demo->ray_a, demo->frame);
    benchmark::DoNotOptimize(demo->frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_raytrace_render_scene_a)->Arg(4)->Arg(20);

// The same along each way of casting: 0 one ray at a time, 1 two per SSE2 register, 2 four per
// AVX2 register, 3 eight per AVX-512 register. Arguments: seconds into the music, the path.
void BM_raytrace_render_path(benchmark::State& state) {
  const auto path = static_cast<RayPath>(state.range(1));
  if (!raytrace_path_available(path)) {
    state.SkipWithError("this build or processor has no such path");
    return;
  }
  auto demo = bench_demo();
  scene_intro_frame(*demo, kSceneTimeScale * static_cast<float>(state.range(0)));
  for (auto _ : state) {
    raytrace_render_path(demo->ray_a, demo->frame, path);
    benchmark::DoNotOptimize(demo->frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_raytrace_render_path)
    ->ArgsProduct({{4, 20},
                   {static_cast<int>(RayPath::kPlain), static_cast<int>(RayPath::kSse2),
                    static_cast<int>(RayPath::kAvx2), static_cast<int>(RayPath::kAvx512)}});

void BM_intro_dissolve(benchmark::State& state) {
  auto demo = bench_demo();
  const int fade = static_cast<int>(state.range(0));
  for (auto _ : state) {
    intro_dissolve(demo->frame, demo->pictures.intro, demo->pictures.barnet, fade);
    benchmark::DoNotOptimize(demo->frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_intro_dissolve)->Arg(0)->Arg(80)->Arg(159);

// The same along each way: 0 one pixel at a time, 1 SSE2, 2 AVX2. Arguments: fade, the way.
void BM_intro_dissolve_path(benchmark::State& state) {
  const auto path = static_cast<DissolvePath>(state.range(1));
  if (!intro_dissolve_available(path)) {
    state.SkipWithError("this build or processor has no such way");
    return;
  }
  auto demo = bench_demo();
  const int fade = static_cast<int>(state.range(0));
  for (auto _ : state) {
    intro_dissolve_path(demo->frame, demo->pictures.intro, demo->pictures.barnet, fade, path);
    benchmark::DoNotOptimize(demo->frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_intro_dissolve_path)
    ->ArgsProduct({{80},
                   {static_cast<int>(DissolvePath::kPixels), static_cast<int>(DissolvePath::kSse2),
                    static_cast<int>(DissolvePath::kAvx2)}});

// Composes the scene's frame at scene time t, and presents it at 32 bits when `present` is set.
void bench_scene(benchmark::State& state, Demo& demo, void (*scene_frame)(Demo&, float), float t,
                 bool present) {
  std::vector<std::uint8_t> display(static_cast<std::size_t>(present_line_bytes(32)) *
                                    kFrameHeight);
  Presentation presentation{display.data(), 32, 0};
  for (auto _ : state) {
    scene_frame(demo, t);
    if (present) present_frame(presentation, demo.frame);
    benchmark::DoNotOptimize(display.data());
    benchmark::DoNotOptimize(demo.frame.data());
    benchmark::ClobberMemory();
  }
}

// Arguments: seconds into the music; 1 to present the frame as well.
void BM_scene_intro_frame(benchmark::State& state) {
  auto demo = bench_demo();
  const float t = kSceneTimeScale * static_cast<float>(state.range(0));
  bench_scene(state, *demo, scene_intro_frame, t, state.range(1) != 0);
}
BENCHMARK(BM_scene_intro_frame)->Args({4, 0})->Args({20, 0})->Args({4, 1})->Args({20, 1});

// A greeting page on show at its fade's peak; the cue list stands on its end, so every iteration
// composes the same frame.
void BM_scene_greets_frame(benchmark::State& state) {
  auto demo = bench_demo();
  demo->clock.order = 11;
  scene_greets_begin(*demo);
  demo->cues.order = demo->clock.order;
  demo->cues.cursor = static_cast<std::int32_t>(demo->cues.thresholds.size()) - 1;  // at its end
  demo->greet_page = 3;
  demo->clock.seconds = static_cast<float>(state.range(0));
  demo->cue_time = demo->clock.seconds - 0.38f;
  const float t = kSceneTimeScale * static_cast<float>(state.range(0) - 80);  // scene began at 80 s
  bench_scene(state, *demo, scene_greets_frame, t, state.range(1) != 0);
}
BENCHMARK(BM_scene_greets_frame)->Args({85, 0})->Args({100, 0})->Args({85, 1})->Args({100, 1});

}  // namespace
