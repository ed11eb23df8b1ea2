// The whole presentation as the capture plays it: the demo's own driver on a memory display at 32
// bits and the music kit's offline device, each presented frame advancing the music by 1/60 s. No
// picture is read back. What is timed is each frame's compose and present, from the end of the
// previous frame's music to the end of present_frame; the music mixed between frames is not.
// Reads "auto" and "shadow.xm" from the current directory (make bench runs in the data folder).
//
// Counters, each per-frame figure a multiple of one frame's memcpy measured in the same run and
// the same way, in this thread's processor time, which leaves out the time the thread waited for
// a processor on a shared machine: avg_x, p99_x and worst_x over all frames (worst_scene: the
// scene of the worst one); sceneN_x the average of scene N and sceneN_worst_x its worst frame
// after its first; first_worst_x the worst of the scenes' first frames, which carry their set-up
// and find the caches full of the scene before, and later_worst_x the worst of all the others.
// wall_avg_x and wall_worst_x are the same in wall-clock time; fps is the frames a second that
// compose and present alone would give; memcpy_us the copy it is all read against, sampled in a
// block before the play and another after it, as BM_memcpy_frame copies: copies taken between two
// frames would leave the next frame or two to find the caches emptied by two megabytes that the
// engine never touches, and would read a copy from cold memory as the floor.
// With DIMSK_FRAME_LOG=FILE in the environment, the last repetition's frames are written to FILE
// after the run, one line each: frame number, scene, music seconds, processor microseconds and
// the multiple of memcpy, which finds the frames behind the worst figures.
// BM_presentation_60fps_least/plays:N plays it N times and gives the same counters for each
// frame's least time over the plays: on a shared machine a single play's worst frames are mostly
// other programs' doing, and those rarely fall on the same frame twice.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/scenes.h"
#include "driver/startup.h"
#include "ims/ims.h"

namespace {

using WallClock = std::chrono::steady_clock;

constexpr int kFps = 60;
constexpr int kMemcpyBatch = 8;             // copies per memcpy sample
constexpr int kMemcpySamplesEachSide = 90;  // samples before the play, and as many after it

double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processor and wall-clock time together.
struct Stamp {
  double thread = thread_seconds();
  WallClock::time_point wall = WallClock::now();
};

// The floor, sampled on both sides of the run: one frame's memcpy, as BM_memcpy_frame copies it.
struct MemcpyFloor {
  std::vector<Pixel32> source = std::vector<Pixel32>(kFramePixels, pixel_rgb(10, 20, 30));
  std::vector<Pixel32> destination = std::vector<Pixel32>(kFramePixels);
  std::vector<double> samples;  // processor seconds per copy
};

void memcpy_sample(MemcpyFloor& floor) {
  const double start = thread_seconds();
  for (int i = 0; i < kMemcpyBatch; ++i) {
    std::memcpy(floor.destination.data(), floor.source.data(), kFramePixels * sizeof(Pixel32));
    benchmark::DoNotOptimize(floor.destination.data());
    benchmark::ClobberMemory();
  }
  floor.samples.push_back((thread_seconds() - start) / kMemcpyBatch);
}

void memcpy_samples(MemcpyFloor& floor) {
  for (int i = 0; i < kMemcpySamplesEachSide; ++i) memcpy_sample(floor);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The start-up and shutdown lines would land in the middle of the benchmark's table.
struct StdoutHidden {
  int saved = -1;
  StdoutHidden() {
    std::fflush(stdout);
    saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  ~StdoutHidden() {
    std::fflush(stdout);
    if (saved >= 0) {
      dup2(saved, STDOUT_FILENO);
      close(saved);
    }
  }
  StdoutHidden(const StdoutHidden&) = delete;
  StdoutHidden& operator=(const StdoutHidden&) = delete;
};

struct PlayStats {
  std::vector<double> frame_seconds;  // compose + present of each presented frame, processor time
  std::vector<int> frame_scenes;      // the scene of each
  std::vector<float> frame_music;     // the music seconds each was composed for
  std::vector<double> memcpy_seconds;  // the floor's samples, in the same order every play
  double wall_seconds = 0.0;           // all of them in wall-clock time
  double worst_wall_seconds = 0.0;
};

// Every frame of the run, for a look at where the worst ones fall.
void write_frame_log(const char* path, const PlayStats& stats, double copy) {
  std::FILE* log = std::fopen(path, "w");
  if (log == nullptr) {
    std::perror(path);
    return;
  }
  std::fprintf(log, "# frame scene music_s cpu_us x_memcpy\n");
  for (std::size_t i = 0; i < stats.frame_seconds.size(); ++i) {
    std::fprintf(log, "%zu %d %.3f %.1f %.2f\n", i, stats.frame_scenes[i],
                 static_cast<double>(stats.frame_music[i]), stats.frame_seconds[i] * 1e6,
                 stats.frame_seconds[i] / copy);
  }
  std::fclose(log);
}

PlayStats play_presentation() {
  PlayStats stats;
  MemcpyFloor floor;
  // Before the start, whose loading leaves the first frame's caches as they would be anyway.
  memcpy_samples(floor);
  DemoRun run;
  run.machine = machine_create_memory(32);
  clock_drive(run.machine->clock, 0);
  {
    const StdoutHidden hidden;
    demo_start(run, MusicDevice::kOffline);
  }
  const auto rate = static_cast<std::uint64_t>(run.music.mixing_rate);
  const auto first_sample = [rate](std::int64_t k) {
    return static_cast<std::uint64_t>(k) * rate / kFps;
  };
  std::vector<std::int16_t> sound;
  std::int64_t frame = 0;
  TimelineIo io = demo_timeline_io(run);
  const auto present = io.present;
  Stamp frame_start;
  io.present = [&](const Demo& demo) {
    const bool shown = present(demo);
    const Stamp now;
    const double wall = std::chrono::duration<double>(now.wall - frame_start.wall).count();
    stats.wall_seconds += wall;
    stats.worst_wall_seconds = std::max(stats.worst_wall_seconds, wall);
    stats.frame_seconds.push_back(now.thread - frame_start.thread);
    stats.frame_scenes.push_back(demo.scene);
    stats.frame_music.push_back(demo.clock.seconds);
    sound.assign((first_sample(frame + 1) - first_sample(frame)) * 2, 0);
    music_offline_render(sound);
    ++frame;
    clock_drive(run.machine->clock,
                static_cast<std::int32_t>(first_sample(frame) * 100 / rate));
    frame_start = Stamp{};
    return shown;
  };
  timeline_run(*run.demo, kTimeline, io);
  memcpy_samples(floor);
  const StdoutHidden hidden;
  demo_shutdown(run);
  stats.memcpy_seconds = std::move(floor.samples);
  return stats;
}

double total_seconds(const PlayStats& stats) {
  double total = 0.0;
  for (const double s : stats.frame_seconds) total += s;
  return total;
}

// Each of `least` at the least of it and the same place in `play`; false when the two differ in
// length, which the same timeline never gives.
bool keep_least(std::vector<double>& least, const std::vector<double>& play) {
  if (play.size() != least.size()) return false;
  for (std::size_t i = 0; i < play.size(); ++i) least[i] = std::min(least[i], play[i]);
  return true;
}

bool data_here(benchmark::State& state) {
  if (std::filesystem::is_regular_file("auto") && std::filesystem::is_regular_file("shadow.xm")) {
    return true;
  }
  state.SkipWithError("no auto and shadow.xm here: run from the data folder");
  return false;
}

// The counters of one play's frames, read against the median of its memcpy samples.
void report(benchmark::State& state, const PlayStats& stats) {
  if (stats.frame_seconds.empty()) {
    state.SkipWithError("the presentation showed no frame");
    return;
  }
  const double copy = median(stats.memcpy_seconds);
  if (const char* path = std::getenv("DIMSK_FRAME_LOG")) write_frame_log(path, stats, copy);
  std::array<double, kSceneCount + 1> scene_seconds{};
  std::array<std::int64_t, kSceneCount + 1> scene_frames{};
  std::array<double, kSceneCount + 1> scene_worst{};  // of the frames after the scene's first
  double first_worst = 0.0;                           // of the scenes' first frames
  for (std::size_t i = 0; i < stats.frame_seconds.size(); ++i) {
    const double spent = stats.frame_seconds[i];
    const auto scene = static_cast<std::size_t>(stats.frame_scenes[i]);
    if (scene_frames[scene] == 0) {
      first_worst = std::max(first_worst, spent);
    } else {
      scene_worst[scene] = std::max(scene_worst[scene], spent);
    }
    scene_seconds[scene] += spent;
    ++scene_frames[scene];
  }
  std::vector<double> sorted = stats.frame_seconds;
  std::sort(sorted.begin(), sorted.end());
  const double total = total_seconds(stats);
  const auto n = static_cast<double>(sorted.size());
  const std::size_t p99 = static_cast<std::size_t>(0.99 * (n - 1.0) + 0.5);
  state.counters["frames"] = n;
  state.counters["fps"] = n / total;
  state.counters["memcpy_us"] = copy * 1e6;
  state.counters["avg_x"] = total / n / copy;
  state.counters["p99_x"] = sorted[p99] / copy;
  state.counters["worst_x"] = sorted.back() / copy;
  state.counters["wall_avg_x"] = stats.wall_seconds / n / copy;
  state.counters["wall_worst_x"] = stats.worst_wall_seconds / copy;
  const auto worst = std::max_element(stats.frame_seconds.begin(), stats.frame_seconds.end());
  state.counters["first_worst_x"] = first_worst / copy;
  state.counters["later_worst_x"] =
      *std::max_element(scene_worst.begin(), scene_worst.end()) / copy;
  state.counters["worst_scene"] = stats.frame_scenes[static_cast<std::size_t>(
      worst - stats.frame_seconds.begin())];
  for (int scene = 1; scene <= kSceneCount; ++scene) {
    const auto i = static_cast<std::size_t>(scene);
    if (scene_frames[i] == 0) continue;
    state.counters["scene" + std::to_string(scene) + "_x"] =
        scene_seconds[i] / static_cast<double>(scene_frames[i]) / copy;
    state.counters["scene" + std::to_string(scene) + "_worst_x"] = scene_worst[i] / copy;
  }
}

void BM_presentation_60fps(benchmark::State& state) {
  if (!data_here(state)) return;
  PlayStats stats;
  for (auto _ : state) {
    stats = play_presentation();
    state.SetIterationTime(total_seconds(stats));
  }
  report(state, stats);
}
BENCHMARK(BM_presentation_60fps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same counters over the presentation played `plays` times, each frame (and each memcpy
// sample) at the least it took in any play. The timeline is the same every play, so frame k is the
// same work each time; what a shared machine adds to one play, another play's frame leaves out.
// The wall-clock counters are the last play's.
void BM_presentation_60fps_least(benchmark::State& state) {
  if (!data_here(state)) return;
  const auto plays = static_cast<int>(state.range(0));
  PlayStats least;
  for (auto _ : state) {
    double total = 0.0;
    for (int play = 0; play < plays; ++play) {
      PlayStats stats = play_presentation();
      total += total_seconds(stats);
      if (play == 0) {
        least = std::move(stats);
        continue;
      }
      if (!keep_least(least.frame_seconds, stats.frame_seconds) ||
          !keep_least(least.memcpy_seconds, stats.memcpy_seconds)) {
        state.SkipWithError("the plays showed different numbers of frames");
        return;
      }
      least.wall_seconds = stats.wall_seconds;
      least.worst_wall_seconds = stats.worst_wall_seconds;
    }
    state.SetIterationTime(total / plays);
  }
  report(state, least);
}
BENCHMARK(BM_presentation_60fps_least)
    ->Arg(5)
    ->ArgName("plays")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
