// The capture's work on a frame it writes: the read-back of the 640 x 480 picture on the display
// (at 32 bits, the capture's usual depth) and its conversion to packed RGB for the PNG writer and
// the video encoder. Each reads or writes about one frame's bytes: read them against
// BM_memcpy_frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display.h"
#include "platform/machine.h"
#include "tools/capture/frame_rgb.h"

namespace {

constexpr std::size_t kShownPixels = std::size_t{640} * 480;
constexpr std::uint16_t kMode32 = 0x129;  // 640 x 480 at 32 bits

std::vector<Pixel32> varied_picture() {
  std::vector<Pixel32> picture(kShownPixels);
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<Pixel32>(i * 2654435761u);
  return picture;
}

void BM_capture_read_back(benchmark::State& state) {
  std::unique_ptr<Machine> machine = machine_create_memory(32);
  RealModeCall set{};
  set.eax = 0x4F02;
  set.ebx = 0x4000u | kMode32;
  bios_interrupt_10(*machine, set);
  for (std::size_t i = 0; i < machine->video_memory.size(); ++i)
    machine->video_memory[i] = static_cast<std::uint8_t>(i * 131);
  std::vector<Pixel32> shown(kShownPixels);
  if ((set.eax & 0xFFFF) != 0x004F || !display_read_picture(*machine, shown)) {
    state.SkipWithError("the memory display took no 640 x 480 mode at 32 bits");
    return;
  }
  for (auto _ : state) {
    display_read_picture(*machine, shown);
    benchmark::DoNotOptimize(shown.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_capture_read_back);

void BM_capture_frame_to_rgb(benchmark::State& state) {
  const std::vector<Pixel32> shown = varied_picture();
  std::vector<std::uint8_t> rgb(kShownPixels * 3);
  for (auto _ : state) {
    frame_to_rgb(shown, rgb);
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_capture_frame_to_rgb);

}  // namespace
