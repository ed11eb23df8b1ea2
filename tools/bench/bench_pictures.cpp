// Start-up pictures: reading every picture of the run from the library (the wait before the
// first frame) and writing a library with the asset tool's writers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/pictures.h"
#include "image/jpeg.h"
#include "image/pcx.h"
#include "tools/assets/library_writer.h"
#include "tools/assets/pcx_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pictures with the texture of real artwork for the codecs: smooth shading, flat areas (long
// PCX runs) and hard edges.
Pixel32 bench_pixel(int x, int y) {
  const bool flat = (x / 64 + y / 48) % 3 == 0;
  if (flat) return pixel_rgb(12, 18, 40);
  return pixel_rgb(static_cast<std::uint8_t>(x / 3 + y / 5), static_cast<std::uint8_t>(y * 2),
                   static_cast<std::uint8_t>((x ^ y) & 0xF0));
}

Bytes bench_member(const PictureEntry& m) {
  switch (m.kind) {
    case PictureKind::kJpeg: {
      Bytes rgb;
      rgb.reserve(static_cast<std::size_t>(m.width) * m.height * 3);
      for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
          const Pixel32 p = bench_pixel(x, y);
          rgb.insert(rgb.end(), {pixel_red(p), pixel_green(p), pixel_blue(p)});
        }
      }
      Bytes jpeg;
      exit_on_failure(jpeg_write_memory(90, rgb, m.width, m.height, jpeg));
      return jpeg;
    }
    case PictureKind::kPcx: {
      std::vector<Pixel32> pixels;
      for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) pixels.push_back(bench_pixel(x, y));
      }
      return pcx_write_rgb(pixels, m.width, m.height);
    }
    case PictureKind::kIndexed: {
      Bytes bytes;
      for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) bytes.push_back(pixel_green(bench_pixel(x, y)));
      }
      Palette palette{};
      for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i / 3);
      return pcx_write_indexed(bytes, m.width, m.height, palette);
    }
    case PictureKind::kBuilt:
    case PictureKind::kPlane: break;  // made at start-up, not read
  }
  return {};
}

Bytes bench_library() {
  Bytes library;
  // The run's pictures with the geometry of their buffers.
  for (const PictureEntry& m : kPictureTable) {
    if (m.member) library_append(library, m.member, bench_member(m));
  }
  return library;
}

void bench_library_remove();

// Written once per run, removed at exit.
const std::string& bench_library_file() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("dimsk-bench-auto-" + std::to_string(::getpid())))
                                 .string();
    const Bytes bytes = bench_library();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }();
  // Registered after `path` is built, so it runs before `path` is destroyed.
  static const bool removed_at_exit = (std::atexit(bench_library_remove), true);
  (void)removed_at_exit;
  return path;
}

void bench_library_remove() { std::remove(bench_library_file().c_str()); }

void pictures_read_from(benchmark::State& state, const std::string& library) {
  Pictures pictures;
  pictures_allocate(pictures, library.c_str());
  for (auto _ : state) {
    pictures_read(pictures);
    benchmark::DoNotOptimize(pictures.barnet.data());
  }
  state.counters["library_MB"] =
      static_cast<double>(std::filesystem::file_size(library)) / (1 << 20);
}

// Everything the start-up reads, from a library of pictures made here with the writers.
void BM_pictures_read_written(benchmark::State& state) {
  pictures_read_from(state, bench_library_file());
}
BENCHMARK(BM_pictures_read_written)->Unit(benchmark::kMillisecond);

// The same from the generated library "auto" in the working directory (make bench runs there).
void BM_pictures_read_auto(benchmark::State& state) {
  std::error_code error;
  if (std::filesystem::file_size(kLibraryFileName, error) == 0 || error) {
    state.SkipWithError("no generated library \"auto\" in the working directory");
    return;
  }
  pictures_read_from(state, kLibraryFileName);
}
BENCHMARK(BM_pictures_read_auto)->Unit(benchmark::kMillisecond);

// One background, the heaviest kind of member at start-up (eight of them are read).
void BM_library_read_jpeg_background(benchmark::State& state) {
  Pictures pictures;
  pictures_allocate(pictures, bench_library_file().c_str());
  for (auto _ : state) {
    tell_or_exit_on_failure(library_read_jpeg(pictures.library, "intro.jpg", pictures.intro));
    benchmark::DoNotOptimize(pictures.intro.data());
  }
  state.SetItemsProcessed(state.iterations() * kFramePixels);
}
BENCHMARK(BM_library_read_jpeg_background)->Unit(benchmark::kMillisecond);

// The largest PCX picture, 640 x 1000 at 24 bits.
void BM_library_read_pcx_greets(benchmark::State& state) {
  Pictures pictures;
  pictures_allocate(pictures, bench_library_file().c_str());
  for (auto _ : state) {
    exit_on_failure(library_read_pcx(pictures.library, "greets.pcx", pictures.greets));
    benchmark::DoNotOptimize(pictures.greets.data());
  }
  state.SetItemsProcessed(state.iterations() * picture_entries(kGreetsEntry));
}
BENCHMARK(BM_library_read_pcx_greets)->Unit(benchmark::kMillisecond);

// The asset tool's side: encoding every picture and putting them in one library.
void BM_library_write(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Bytes library = bench_library();
    bytes = library.size();
    benchmark::DoNotOptimize(library.data());
  }
  state.counters["library_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_library_write)->Unit(benchmark::kMillisecond);

}  // namespace
