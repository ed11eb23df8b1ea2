// The demo's module as the music kit plays it: built twice alike, read by two independent players
// that agree, with the form the timeline needs, accents under the captions, and headroom.
#include <xmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/assets/module.h"
#include "tools/assets/song.h"
#include "tools/assets/song_kit.h"

namespace {

// The kit's mixer: what the demo plays the module through.
constexpr int kRate = 44100;
constexpr int kFullScale = 32767;
// The presentation ends at row 50 of the last order; by then the last picture must have faded out.
constexpr int kLastOrder = 17;
constexpr int kEndRow = 50;
constexpr double kFadeSeconds = 8.5;

struct XmpDeleter {
  void operator()(char* context) const {
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
  }
};
using Xmp = std::unique_ptr<char, XmpDeleter>;

Xmp xmp_open(const std::vector<std::uint8_t>& bytes) {
  Xmp context(xmp_create_context());
  if (xmp_load_module_from_memory(context.get(), bytes.data(), static_cast<long>(bytes.size())) != 0)
    return nullptr;
  if (xmp_start_player(context.get(), kRate, 0) != 0) return nullptr;
  xmp_set_player(context.get(), XMP_PLAYER_MIX, 100);
  xmp_set_player(context.get(), XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  return context;
}

// One tick of playing: where the player stood and which stereo frames it produced.
struct Tick {
  int order;
  int row;
  std::size_t first_frame;
};

struct Playback {
  std::vector<Tick> ticks;
  std::vector<std::int16_t> audio;  // interleaved left, right
  int total_time_ms = 0;
  int orders = 0;
};

double frame_seconds(std::size_t frame) { return static_cast<double>(frame) / kRate; }

// Plays the module once through, tick by tick, with the kit's settings.
Playback play_through(const std::vector<std::uint8_t>& bytes) {
  Playback playback;
  Xmp context = xmp_open(bytes);
  if (!context) return playback;
  xmp_module_info module_info;
  xmp_get_module_info(context.get(), &module_info);
  playback.orders = module_info.mod->len;
  xmp_frame_info info;
  while (xmp_play_frame(context.get()) == 0) {
    xmp_get_frame_info(context.get(), &info);
    if (info.loop_count > 0) break;
    playback.ticks.push_back({info.pos, info.row, playback.audio.size() / 2});
    const auto* samples = static_cast<const std::int16_t*>(info.buffer);
    playback.audio.insert(playback.audio.end(), samples, samples + info.buffer_size / 2);
    playback.total_time_ms = info.total_time;
  }
  return playback;
}

// The first tick at (order, row), or null.
const Tick* find_tick(const Playback& playback, int order, int row) {
  for (const Tick& tick : playback.ticks)
    if (tick.order == order && tick.row == row) return &tick;
  return nullptr;
}

double rms(const Playback& playback, std::size_t first_frame, std::size_t frames) {
  double sum = 0.0;
  const std::size_t end = std::min(playback.audio.size(), (first_frame + frames) * 2);
  std::size_t count = 0;
  for (std::size_t i = first_frame * 2; i < end; ++i, ++count) sum += double(playback.audio[i]) * playback.audio[i];
  return count == 0 ? 0.0 : std::sqrt(sum / count);
}

class AssetsModule : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<std::uint8_t>(module_build());
    playback_ = new Playback(play_through(*bytes_));
  }
  static void TearDownTestSuite() {
    delete playback_;
    delete bytes_;
  }
  static std::vector<std::uint8_t>* bytes_;
  static Playback* playback_;
};

std::vector<std::uint8_t>* AssetsModule::bytes_ = nullptr;
Playback* AssetsModule::playback_ = nullptr;

TEST_F(AssetsModule, EveryBuildIsTheSameAndTheToolWritesIt) {
  EXPECT_EQ(module_build(), *bytes_);
  std::ifstream file(std::filesystem::path(DIMSK_DATA_DIR) / "shadow.xm", std::ios::binary);
  ASSERT_TRUE(file) << "the asset tool did not write shadow.xm";
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == *bytes_) << "build/data/shadow.xm differs from module_build()";
}

TEST_F(AssetsModule, HasTheFormTheTimelineCountsOn) {
  Xmp context = xmp_open(*bytes_);
  ASSERT_TRUE(context) << "libxmp does not load the module";
  xmp_module_info info;
  xmp_get_module_info(context.get(), &info);
  const xmp_module& mod = *info.mod;
  ASSERT_GE(mod.len, kLastOrder + 1);
  for (int order = 0; order < mod.len; ++order)
    EXPECT_EQ(mod.xxp[mod.xxo[order]]->rows, kSongRows) << "order " << order;

  // Played through, every row of every order sounds once, in order.
  int expected_order = 0;
  int expected_row = 0;
  for (const Tick& tick : playback_->ticks) {
    if (tick.order == expected_order && tick.row == expected_row) continue;
    ++expected_row;
    if (expected_row == kSongRows) {
      expected_row = 0;
      ++expected_order;
    }
    ASSERT_EQ(tick.order, expected_order) << "row " << tick.row;
    ASSERT_EQ(tick.row, expected_row) << "order " << tick.order;
  }
  EXPECT_EQ(expected_order, mod.len - 1);
  EXPECT_EQ(expected_row, kSongRows - 1);
}

TEST_F(AssetsModule, LastPictureFadesOutBeforeThePresentationEnds) {
  const Tick* begin = find_tick(*playback_, kLastOrder, 0);
  const Tick* end = find_tick(*playback_, kLastOrder, kEndRow);
  ASSERT_NE(begin, nullptr);
  ASSERT_NE(end, nullptr);
  const double seconds = frame_seconds(end->first_frame) - frame_seconds(begin->first_frame);
  EXPECT_GE(seconds, kFadeSeconds);
  // The whole piece is a song, not a jingle and not an endless loop.
  const double length = frame_seconds(playback_->audio.size() / 2);
  EXPECT_GE(length, 180.0);
  EXPECT_LE(length, 240.0);
  // The final chord still sounds where the presentation ends.
  EXPECT_GT(rms(*playback_, end->first_frame, kRate / 4), 500.0);
}

// A caption fades in on each of these rows, so the music must mark them: at each the module
// strikes a stab (seen by libxmp's own reading of the patterns), and the sound there rises above
// what came just before.
TEST_F(AssetsModule, CaptionRowsOfThePeakCarryAccents) {
  Xmp context = xmp_open(*bytes_);
  ASSERT_TRUE(context);
  xmp_module_info info;
  xmp_get_module_info(context.get(), &info);
  const xmp_module& mod = *info.mod;
  constexpr std::size_t kWindow = kRate / 20;  // 50 ms either side of the row's start
  for (int order = kSongFirstAccentOrder; order <= kSongLastAccentOrder; ++order) {
    const xmp_pattern& pattern = *mod.xxp[mod.xxo[order]];
    for (int row : kSongAccentRows) {
      bool stab = false;
      for (int channel = 0; channel < mod.chn; ++channel) {
        const xmp_event& event = mod.xxt[pattern.index[channel]]->event[row];
        stab |= event.note > 0 && event.note < XMP_KEY_OFF &&
                (event.ins == kInstStabMinor || event.ins == kInstStabMajor);
      }
      EXPECT_TRUE(stab) << "order " << order << " row " << row;
      const Tick* tick = find_tick(*playback_, order, row);
      ASSERT_NE(tick, nullptr);
      const double before = rms(*playback_, tick->first_frame - kWindow, kWindow);
      const double after = rms(*playback_, tick->first_frame, kWindow);
      EXPECT_GT(after, 1.25 * before) << "order " << order << " row " << row;
    }
  }
}

TEST_F(AssetsModule, PeaksStayBelowFullScaleInTheKitsMixer) {
  ASSERT_FALSE(playback_->audio.empty());
  int peak = 0;
  for (std::int16_t v : playback_->audio) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_LT(peak, kFullScale) << "the mix clips";
  // And it is really played at a sound level, not whispered: within 3 dB of full scale.
  EXPECT_GT(peak, kFullScale * 0.7);
}

// openmpt123 --info prints "Orders.....: N" and "Duration...: MM:SS.mmm".
struct OpenmptInfo {
  int orders = -1;
  double seconds = -1.0;
};

OpenmptInfo openmpt_info(const std::filesystem::path& file) {
  OpenmptInfo result;
  const std::string command = "openmpt123 --info '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    int minutes = 0;
    double seconds = 0.0;
    if (std::sscanf(line, "Orders.....: %d", &result.orders) == 1) continue;
    if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &seconds) == 2) result.seconds = minutes * 60 + seconds;
  }
  pclose(pipe);
  return result;
}

TEST_F(AssetsModule, IndependentPlayersAgree) {
  const std::filesystem::path file = testing::TempDir() + "assets_module_test.xm";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_->data()), static_cast<std::streamsize>(bytes_->size()));
  }
  const OpenmptInfo openmpt = openmpt_info(file);
  std::filesystem::remove(file);
  ASSERT_GT(openmpt.orders, 0) << "openmpt123 did not read the module (is it installed?)";
  EXPECT_EQ(openmpt.orders, playback_->orders);
  const double xmp_seconds = playback_->total_time_ms / 1000.0;
  const double played_seconds = frame_seconds(playback_->audio.size() / 2);
  EXPECT_NEAR(openmpt.seconds, xmp_seconds, 0.01 * xmp_seconds);
  EXPECT_NEAR(openmpt.seconds, played_seconds, 0.01 * played_seconds);
}

}  // namespace
