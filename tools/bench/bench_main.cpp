// The benchmark suite's entry and its memory floor: a plain copy of one frame's bytes, which every
// per-frame pass of the engine is read against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/types.h"

namespace {

void BM_memcpy_frame(benchmark::State& state) {
  std::vector<Pixel32> source(kFramePixels, pixel_rgb(10, 20, 30));
  std::vector<Pixel32> destination(kFramePixels);
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), kFramePixels * sizeof(Pixel32));
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFramePixels *
                          static_cast<std::int64_t>(sizeof(Pixel32)));
}
BENCHMARK(BM_memcpy_frame);

}  // namespace

BENCHMARK_MAIN();
