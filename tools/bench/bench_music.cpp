// The music kit's cost of music: its offline device mixing tick by tick, in the slices a 60 fps
// capture asks for, beside libxmp rendering the same module into one buffer by itself. Both
// play the same first ten seconds from the start in every iteration; music_x_realtime is how many
// seconds of music one second of this machine mixes. Last, the cost of the frame loop's reading
// of position and timer.
// Plays "shadow.xm" from the current directory (make bench runs in the data folder) when it is
// there and not empty, else an eight-channel module built here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <xmp.h>

#include "ims/ims.h"
#include "tests/ims_xm_fixture.h"

namespace {

constexpr int kRate = 44'100;
constexpr std::size_t kSliceSamples = kRate / 60;
constexpr int kSeconds = 10;

benchmark::Counter music_x_realtime(const benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds,
                            benchmark::Counter::kIsRate);
}

struct BenchModule {
  std::string path;
  std::vector<std::uint8_t> bytes;
  const char* name = "";
};

const BenchModule& bench_module() {
  static const BenchModule module = [] {
    BenchModule m;
    std::ifstream in("shadow.xm", std::ios::binary);
    m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!m.bytes.empty()) {
      m.path = "shadow.xm";
      m.name = "shadow.xm";
      return m;
    }
    XmFixture fixture;
    fixture.channels = 8;
    fixture.patterns = {{64, 0}, {64, 0}};
    m.bytes = xm_fixture_build(fixture);
    m.path = xm_fixture_write("bench_music.xm", m.bytes);
    m.name = "built 8-channel module";
    return m;
  }();
  return module;
}

void BM_music_kit_offline(benchmark::State& state) {
  const BenchModule& source = bench_module();
  const std::unique_ptr<XmModule> module = xm_fixture_play(source.path, MusicDevice::kOffline);
  if (module == nullptr) {
    state.SkipWithError("the kit could not play the module");
    return;
  }
  std::vector<std::int16_t> slice(kSliceSamples * 2);
  for (auto _ : state) {
    module_play(*module);
    for (int frame = 0; frame < kSeconds * 60; ++frame) {
      music_offline_render(slice);
      benchmark::DoNotOptimize(music_position());
    }
    benchmark::DoNotOptimize(slice.data());
  }
  state.SetLabel(source.name);
  state.counters["music_x_realtime"] = music_x_realtime(state);
  music_stop();
  module_free(*module);
  music_close();
}
BENCHMARK(BM_music_kit_offline)->Unit(benchmark::kMillisecond);

void BM_libxmp_play_buffer(benchmark::State& state) {
  const BenchModule& source = bench_module();
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, source.bytes.data(),
                                  static_cast<long>(source.bytes.size())) != 0) {
    xmp_free_context(context);
    state.SkipWithError("libxmp could not load the module");
    return;
  }
  std::vector<std::int16_t> second(static_cast<std::size_t>(kRate) * 2);
  for (auto _ : state) {
    xmp_start_player(context, kRate, 0);
    xmp_set_player(context, XMP_PLAYER_MIX, 100);
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    for (int i = 0; i < kSeconds; ++i)
      xmp_play_buffer(context, second.data(), static_cast<int>(second.size() * sizeof(std::int16_t)), 0);
    benchmark::DoNotOptimize(second.data());
    xmp_end_player(context);
  }
  state.SetLabel(source.name);
  state.counters["music_x_realtime"] = music_x_realtime(state);
  xmp_release_module(context);
  xmp_free_context(context);
}
BENCHMARK(BM_libxmp_play_buffer)->Unit(benchmark::kMillisecond);

// What the frame loop pays for its once-a-frame reading while the no-sound device mixes on its
// own thread: neither call waits for the mixer.
void BM_music_position_and_timer(benchmark::State& state) {
  const std::unique_ptr<XmModule> module =
      xm_fixture_play(bench_module().path, MusicDevice::kNoSound);
  if (module == nullptr) {
    state.SkipWithError("the kit could not play the module");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(music_position());
    benchmark::DoNotOptimize(music_timer());
  }
  music_stop();
  module_free(*module);
  music_close();
}
BENCHMARK(BM_music_position_and_timer);

}  // namespace
