#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ims/ims.h"
#include "tests/ims_xm_fixture.h"

namespace {

constexpr int kRate = 44'100;

std::string write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The kit set up on the offline device with one module loaded, uploaded and playing.
struct OfflineRun {
  std::unique_ptr<XmModule> module = xm_module_create();
  bool ok = false;

  explicit OfflineRun(const std::vector<std::uint8_t>& bytes) {
    MusicConfig config;
    music_config_defaults(config);
    config.device = MusicDevice::kOffline;
    const std::string path = write_temp("ims_offline.xm", bytes);
    auto file = module_file_create();
    ok = music_init(config) != 0 && module_file_open(*file, path.c_str()) != 0 &&
         xm_load(*module, *file) == 0;
    module_file_close(*file);
    ok = ok && module_upload_samples(*module) != 0 && module_play(*module) != 0;
  }
  ~OfflineRun() {
    music_stop();
    module_free(*module);
    music_close();
  }
};

std::vector<std::int16_t> render(std::size_t stereo_samples) {
  std::vector<std::int16_t> out(stereo_samples * 2);
  music_offline_render(out);
  return out;
}

TEST(ImsKitPlay, PositionStartsAtTheFirstRowAndFollowsEveryTick) {
  // speed 3, 125 bpm: 882 samples a tick, 2,646 a row, 16 rows a pattern.
  XmFixture fixture;
  OfflineRun run(xm_fixture_build(fixture));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(music_position(), 0);
  EXPECT_EQ(music_timer(), 0u);
  std::uint64_t played = 0;
  // Uneven slices, one sample up to more than a row, land everywhere inside and between ticks.
  const std::size_t slices[] = {1, 881, 882, 883, 1, 2645, 7, 1470, 735, 4000, 3, 1000};
  for (int pass = 0; pass < 8; ++pass) {
    for (std::size_t n : slices) {
      render(n);
      played += n;
      const std::uint64_t tick = played / 882;
      const std::uint64_t row_in_song = tick / 3;
      const int order = static_cast<int>(row_in_song / 16 % 2);
      const int row = static_cast<int>(row_in_song % 16);
      ASSERT_EQ(music_position(), order << 8 | row) << "after " << played << " samples";
      ASSERT_EQ(music_timer(), static_cast<std::uint32_t>(played * 65536 / kRate));
    }
  }
}

}  // namespace
