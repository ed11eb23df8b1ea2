// Fill rates of the triangle fillers, the glow sprites and the depth lines, each to be read
// against BM_memcpy_frame: bytes per second here count 4 bytes per pixel drawn, so equal rates
// mean a filler writes a pixel as fast as memcpy copies one.
//
// A triangle batch holds 2000 triangles: the argument is their size in pixels (the legs of a
// right-angled triangle, in any orientation), or 0 for a mix like a mesh seen at several
// distances: most triangles small, a few large.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/types.h"
#include "video/line.h"
#include "video/raster.h"
#include "video/sprite.h"

namespace {

constexpr int kBatchTriangles = 2000;

struct Batch {
  std::vector<ScreenVertex> vertices;  // three per triangle
  std::int64_t pixels = 0;             // covered per pass, counted by drawing once
};

Batch triangle_batch(int size) {
  std::mt19937 random(static_cast<std::uint32_t>(size) + 17);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Batch batch;
  for (int i = 0; i < kBatchTriangles; ++i) {
    // Mix: legs from 3 to 200 pixels, log-uniform, so small triangles dominate the count and
    // large ones the area.
    const float legs = size > 0 ? static_cast<float>(size) : 3.0f * std::pow(66.0f, unit(random));
    const float angle = unit(random) * 6.2831853f;
    const float x = legs + unit(random) * (kFrameWidth - 2 * legs);
    const float y = legs + unit(random) * (kFrameHeight - 2 * legs);
    const float c = std::cos(angle) * legs;
    const float s = std::sin(angle) * legs;
    const float z = 1000.0f + unit(random) * 100.0f;
    batch.vertices.push_back({x, y, z, 0.0f, 0.0f});
    batch.vertices.push_back({x + c, y + s, z + 20.0f, legs * 2.0f, 0.0f});
    batch.vertices.push_back({x - s, y + c, z + 40.0f, 0.0f, legs * 2.0f});
  }
  // Each triangle drawn alone and counted over its bounding box, which is then cleared.
  auto frame = std::make_unique<FrameBuffer>();
  frame->fill(0);
  for (std::size_t i = 0; i < batch.vertices.size(); i += 3) {
    const ScreenVertex* t = &batch.vertices[i];
    fill_flat(t[0], t[1], t[2], 1, *frame);
    const auto low = [](float a, float b, float c) {
      return std::max(0, static_cast<int>(std::min({a, b, c})));
    };
    const auto high = [](float a, float b, float c, int limit) {
      return std::min(limit, static_cast<int>(std::max({a, b, c})) + 2);
    };
    for (int y = low(t[0].y, t[1].y, t[2].y); y < high(t[0].y, t[1].y, t[2].y, kFrameHeight); ++y) {
      for (int x = low(t[0].x, t[1].x, t[2].x); x < high(t[0].x, t[1].x, t[2].x, kFrameWidth);
           ++x) {
        batch.pixels += (*frame)[y * kFrameWidth + x];
        (*frame)[y * kFrameWidth + x] = 0;
      }
    }
  }
  return batch;
}

void count_pixels(benchmark::State& state, std::int64_t pixels_per_pass) {
  state.SetItemsProcessed(state.iterations() * pixels_per_pass);
  state.SetBytesProcessed(state.iterations() * pixels_per_pass *
                          static_cast<std::int64_t>(sizeof(Pixel32)));
}

// Depth fillers are measured where every pixel passes (both stores), the dearer case: each pass
// draws one unit nearer than the last, and the buffer is emptied before it runs out of range.
template <typename Fill>
void run_batch(benchmark::State& state, bool depth_tested, const Fill& fill) {
  const Batch batch = triangle_batch(static_cast<int>(state.range(0)));
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  frame->fill(0);
  depth->fill(kDepthEmpty);
  std::vector<ScreenVertex> vertices = batch.vertices;
  for (auto _ : state) {
    for (std::size_t i = 0; i < vertices.size(); i += 3) {
      fill(vertices[i], vertices[i + 1], vertices[i + 2], *frame, *depth);
    }
    if (depth_tested) {
      for (ScreenVertex& v : vertices) v.z -= 1.0f;
      if (vertices[0].z < 0.0f) {
        state.PauseTiming();
        vertices = batch.vertices;
        depth->fill(kDepthEmpty);
        state.ResumeTiming();
      }
    }
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_pixels(state, batch.pixels);
}

void triangle_sizes(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(8)->Arg(32)->Arg(128); }

void BM_fill_flat(benchmark::State& state) {
  run_batch(state, false,
            [](const auto& a, const auto& b, const auto& c, FrameBuffer& frame, DepthBuffer&) {
              fill_flat(a, b, c, 0x00406080u, frame);
            });
}
BENCHMARK(BM_fill_flat)->Apply(triangle_sizes);

void BM_fill_flat_depth(benchmark::State& state) {
  run_batch(state, true,
            [](const auto& a, const auto& b, const auto& c, FrameBuffer& frame,
               DepthBuffer& depth) { fill_flat_depth(a, b, c, 0x00406080u, frame, depth); });
}
BENCHMARK(BM_fill_flat_depth)->Apply(triangle_sizes);

void BM_fill_textured_depth(benchmark::State& state) {
  std::vector<Pixel32> texels(kTexturePixels);
  for (int i = 0; i < kTexturePixels; ++i) texels[i] = static_cast<Pixel32>(i * 2654435761u) >> 8;
  const Texture texture(texels.data(), kTexturePixels);
  run_batch(state, true,
            [&](const auto& a, const auto& b, const auto& c, FrameBuffer& frame,
                DepthBuffer& depth) { fill_textured_depth(a, b, c, texture, frame, depth); });
}
BENCHMARK(BM_fill_textured_depth)->Apply(triangle_sizes);

void BM_fill_additive(benchmark::State& state) {
  run_batch(state, false,
            [](const auto& a, const auto& b, const auto& c, FrameBuffer& frame, DepthBuffer&) {
              fill_additive(a, b, c, 0x00010203u, frame);
            });
}
BENCHMARK(BM_fill_additive)->Apply(triangle_sizes);

// 500 glow sprites of the argument's size at scattered centres, some cut by the frame's edges.
void BM_draw_sprite_additive(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  std::vector<std::uint8_t> picture(kSpritePixels);
  for (int i = 0; i < kSpritePixels; ++i) {
    const int dx = i % kSpriteSize - 128, dy = i / kSpriteSize - 128;
    picture[i] = static_cast<std::uint8_t>(std::max(0, 255 - (dx * dx + dy * dy) / 64));
  }
  const SpritePicture sprite(picture.data(), kSpritePixels);
  std::mt19937 random(3);
  std::vector<std::pair<int, int>> centres(500);
  for (auto& c : centres)
    c = {static_cast<int>(random() % 680) - 20, static_cast<int>(random() % 440) - 20};
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  frame->fill(0);
  depth->fill(kDepthEmpty);
  std::int64_t pixels = 0;
  for (const auto& [x, y] : centres) {
    const int x0 = std::max(0, x - size / 2), x1 = std::min(kFrameWidth, x - size / 2 + size);
    const int y0 = std::max(0, y - size / 2), y1 = std::min(kFrameHeight, y - size / 2 + size);
    pixels += std::int64_t{std::max(0, x1 - x0)} * std::max(0, y1 - y0);
  }
  for (auto _ : state) {
    for (const auto& [x, y] : centres) {
      draw_sprite_additive(sprite, *frame, *depth, size, size, x, y, 500, 40, 80, 255);
    }
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_pixels(state, pixels);
}
BENCHMARK(BM_draw_sprite_additive)->Arg(8)->Arg(32);

// 2000 lines of 5 to 200 pixels, every pixel passing the depth test as for the depth fillers.
void BM_draw_line_depth(benchmark::State& state) {
  struct Segment {
    int x0, y0, x1, y1;
  };
  std::mt19937 random(4);
  std::vector<Segment> segments(2000);
  std::int64_t pixels = 0;
  for (Segment& s : segments) {
    const int length = 5 + static_cast<int>(random() % 196);
    s.x0 = static_cast<int>(random() % (kFrameWidth - 200)) + 100;
    s.y0 = static_cast<int>(random() % (kFrameHeight - 200)) + 100;
    const double angle = (random() % 6283) / 1000.0;
    s.x1 = s.x0 + static_cast<int>(std::cos(angle) * length * 0.49);
    s.y1 = s.y0 + static_cast<int>(std::sin(angle) * length * 0.49);
    pixels += std::max(std::abs(s.x1 - s.x0), std::abs(s.y1 - s.y0)) + 1;
  }
  auto frame = std::make_unique<FrameBuffer>();
  auto depth = std::make_unique<DepthBuffer>();
  frame->fill(0);
  depth->fill(kDepthEmpty);
  int z = 30000;
  for (auto _ : state) {
    for (const Segment& s : segments) {
      draw_line_depth(s.x0, s.y0, z, s.x1, s.y1, z, 0x00FFFF00u, *frame, *depth);
    }
    if (--z < 0) {
      state.PauseTiming();
      z = 30000;
      depth->fill(kDepthEmpty);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(frame->data());
    benchmark::ClobberMemory();
  }
  count_pixels(state, pixels);
}
BENCHMARK(BM_draw_line_depth);

}  // namespace
