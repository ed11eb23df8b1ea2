// Presentation of one frame at each display depth. Each pass reads the whole 1,024,000-byte frame,
// so its time reads directly against BM_memcpy_frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/types.h"
#include "video/present.h"

namespace {

void BM_present_frame(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  auto frame = std::make_unique<FrameBuffer>();
  for (int i = 0; i < kFramePixels; ++i) (*frame)[i] = static_cast<Pixel32>(i * 2654435761u);
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(640) * 480 * 4);
  Presentation presentation{screen.data() + present_top_offset(bits), bits, 0};
  for (auto _ : state) {
    present_frame(presentation, *frame);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kFramePixels *
                          static_cast<std::int64_t>(sizeof(Pixel32)));
}
BENCHMARK(BM_present_frame)->Arg(32)->Arg(24)->Arg(16);

}  // namespace
