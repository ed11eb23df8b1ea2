/*
 * Checks that loading accepts a sound module, gives damaged ones the expected error code, and
 * refuses calls made out of order. Bytes built by the fixture are patched or cut in memory,
 * written to a temporary file and loaded from there by load_bytes. The conventions differ: xm_load
 * returns 0 for success, while module_file_open, module_upload_samples and module_play return 0
 * for failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "ims/ims.h"
#include "ims/module.h"
#include "tests/ims_xm_fixture.h"

namespace {

// Returns xm_load's result, or -1 when the file could not even be opened.
int load_bytes(const std::vector<std::uint8_t>& bytes) {
  const std::string path = xm_fixture_write("ims_load.xm", bytes);
  auto file = module_file_create();
  if (module_file_open(*file, path.c_str()) == 0) return -1;
  auto module = xm_module_create();
  const int result = xm_load(*module, *file);
  module_file_close(*file);
  // A failed load leaves nothing that could be played.
  if (result != 0) {
    EXPECT_EQ(module_upload_samples(*module), 0);
  }
  return result;
}

// Takes the bytes by value, so the caller's good module stays intact and calls can be nested to
// patch two bytes. The offset is not checked and must lie inside the data.
std::vector<std::uint8_t> with(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t v) {
  bytes[at] = v;
  return bytes;
}

TEST(ImsKitLoad, MissingFileIsNotOpenAndNeitherItNorAFolderLoads) {
  auto file = module_file_create();
  EXPECT_EQ(module_file_open(*file, (testing::TempDir() + "no_such_module.xm").c_str()), 0);
  auto module = xm_module_create();
  EXPECT_EQ(xm_load(*module, *file), kXmLoadNotOpen);
  // A folder opens as a stream on Linux, but nothing can be read from it.
  if (module_file_open(*file, testing::TempDir().c_str()) != 0) {
    EXPECT_NE(xm_load(*module, *file), 0);
  }
}

TEST(ImsKitLoad, DamagedModulesGiveANonZeroResult) {
  const std::vector<std::uint8_t> good = xm_fixture_build(XmFixture{});
  // The undamaged bytes have to load, or the failures below would prove nothing about the damage.
  ASSERT_EQ(load_bytes(good), 0);
  // The first pattern's header starts at 336: length, packing, rows at 341.
  std::vector<std::uint8_t> truncated_patterns(good.begin(), good.begin() + 340);
  // Sixty bytes hold the signature but end just before the header's size field, so this gets past
  // the signature check and fails later.
  std::vector<std::uint8_t> header_only(good.begin(), good.begin() + 60);
  std::vector<std::uint8_t> not_xm = good;
  not_xm[0] = 'X';
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int result;
  };
  // XM numbers are little-endian: 0xFF at both 341 and 342 makes 65,535 rows, and 0x10 in the high
  // byte at 65 adds 4,096 to the song length.
  const Case cases[] = {
      {"empty file", {}, kXmLoadNotXm},
      {"shorter than the fixed header", std::vector<std::uint8_t>(good.begin(), good.begin() + 40),
       kXmLoadNotXm},
      {"no XM signature", not_xm, kXmLoadNotXm},
      {"header without the rest", header_only, kXmLoadRejected},
      {"cut inside the pattern data", truncated_patterns, kXmLoadRejected},
      {"more channels than any XM", with(good, 68, 0xFF), kXmLoadRejected},
      {"a pattern of 65,535 rows", with(with(good, 341, 0xFF), 342, 0xFF), kXmLoadRejected},
      {"a song longer than the order table", with(good, 65, 0x10), kXmLoadRejected},
  };
  for (const Case& c : cases) EXPECT_EQ(load_bytes(c.bytes), c.result) << c.what;
}

TEST(ImsKitLoad, OperationsOutOfOrderFail) {
  auto module = xm_module_create();
  EXPECT_EQ(module_upload_samples(*module), 0) << "nothing loaded";
  EXPECT_EQ(module_play(*module), 0) << "nothing loaded";
  // Loaded, but the kit has no device yet.
  const std::string path = xm_fixture_write("ims_order.xm", xm_fixture_build(XmFixture{}));
  auto file = module_file_create();
  ASSERT_NE(module_file_open(*file, path.c_str()), 0);
  ASSERT_EQ(xm_load(*module, *file), 0);
  // Drops any device an earlier test left open, so the two calls below fail for want of one.
  music_close();
  EXPECT_EQ(module_upload_samples(*module), 0);
  EXPECT_EQ(module_play(*module), 0);
  module_free(*module);
  EXPECT_EQ(module_play(*module), 0) << "freed";
}

TEST(ImsKitLoad, GeneratedModuleLoadsAndPlaysTheSameOnEveryRun) {
  std::ifstream in(DIMSK_DATA_DIR "/shadow.xm", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  // A file that is missing reads as empty too, and also skips the test.
  if (bytes.empty()) GTEST_SKIP() << "the generated module is still empty";
  ASSERT_EQ(load_bytes(bytes), 0);
  // Five seconds of capture at 60 fps, twice from fresh starts: the same bytes, and music.
  std::vector<std::int16_t> runs[2];
  for (std::vector<std::int16_t>& run : runs) {
    auto module = xm_fixture_play(DIMSK_DATA_DIR "/shadow.xm", MusicDevice::kOffline);
    ASSERT_NE(module, nullptr);
    // One frame at 60 fps is 44,100 / 60 = 735 stereo samples, two values each. The 300 frames
    // make 441,000 values a run.
    std::vector<std::int16_t> frame(735 * 2);
    for (int i = 0; i < 5 * 60; ++i) {
      music_offline_render(frame);
      run.insert(run.end(), frame.begin(), frame.end());
    }
    music_stop();
    music_close();
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Two silent runs would also be equal, so silence is ruled out separately.
  EXPECT_NE(runs[0], std::vector<std::int16_t>(runs[0].size(), 0));
}

}  // namespace
