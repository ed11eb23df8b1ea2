// The demo's module as the music kit plays it: built twice alike, read by two independent players
// that agree, with the form the timeline needs, accents under the captions, and headroom.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int kFinalChordRow = 32;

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
  if (xmp_load_module_from_memory(context.get(), bytes.data(), static_cast<long>(bytes.size())) !=
      0)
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
  for (std::size_t i = first_frame * 2; i < end; ++i, ++count)
    sum += double(playback.audio[i]) * playback.audio[i];
  return count == 0 ? 0.0 : std::sqrt(sum / count);
}

class AssetsModule : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = new std::vector<std::uint8_t>(module_build());
    playback_ = new Playback(play_through(*bytes_));
    loaded_ = new Xmp(xmp_open(*bytes_));
    if (*loaded_) {
      xmp_module_info info;
      xmp_get_module_info(loaded_->get(), &info);
      module_ = info.mod;
    }
  }
  static void TearDownTestSuite() {
    module_ = nullptr;
    delete loaded_;
    delete playback_;
    delete bytes_;
  }
  static std::vector<std::uint8_t>* bytes_;
  static Playback* playback_;
  static Xmp* loaded_;
  static const xmp_module* module_;  // libxmp's reading of the module, or null
};

std::vector<std::uint8_t>* AssetsModule::bytes_ = nullptr;
Playback* AssetsModule::playback_ = nullptr;
Xmp* AssetsModule::loaded_ = nullptr;
const xmp_module* AssetsModule::module_ = nullptr;

TEST_F(AssetsModule, EveryBuildIsTheSameAndTheToolWritesIt) {
  EXPECT_EQ(module_build(), *bytes_);
  std::ifstream file(std::filesystem::path(DIMSK_DATA_DIR) / "shadow.xm", std::ios::binary);
  ASSERT_TRUE(file) << "the asset tool did not write shadow.xm";
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == *bytes_) << "build/data/shadow.xm differs from module_build()";
}

TEST_F(AssetsModule, HasTheFormTheTimelineCountsOn) {
  ASSERT_NE(module_, nullptr) << "libxmp does not load the module";
  const xmp_module& mod = *module_;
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
  // The final chord is struck, and it has died away with everything else before the end: the
  // last 200 ms before row 50 lie at or below -45 dBFS.
  const Tick* chord = find_tick(*playback_, kLastOrder, kFinalChordRow);
  ASSERT_NE(chord, nullptr);
  EXPECT_GT(rms(*playback_, chord->first_frame, kRate / 4), kFullScale * 0.1);
  const std::size_t tail = kRate / 5;
  EXPECT_LE(rms(*playback_, end->first_frame - tail, tail),
            kFullScale * std::pow(10.0, -45.0 / 20.0));
}

// A caption fades in on each of these rows, so the music must mark them: at each the module
// strikes a stab (seen by libxmp's own reading of the patterns), and the sound there rises above
// what came just before.
TEST_F(AssetsModule, CaptionRowsOfThePeakCarryAccents) {
  ASSERT_NE(module_, nullptr) << "libxmp does not load the module";
  const xmp_module& mod = *module_;
  ASSERT_GE(mod.len, kLastOrder + 1);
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
  // Headroom for the reconstruction between samples: the samples stay 1.5 dB below full scale.
  EXPECT_LT(peak, kFullScale * std::pow(10.0, -1.5 / 20.0));
  // And it is really played at a sound level, not whispered: within 3 dB of full scale.
  EXPECT_GT(peak, kFullScale * 0.7);
}

// A fourth-order Butterworth low- or high-pass (two biquads, bilinear transform) at `corner` Hz.
struct Biquad {
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

std::array<Biquad, 2> butterworth(double corner, bool high) {
  std::array<Biquad, 2> stages{};
  constexpr double kQ[2] = {0.54119610, 1.30656296};
  const double w = 2.0 * M_PI * corner / kRate;
  for (int i = 0; i < 2; ++i) {
    const double alpha = std::sin(w) / (2.0 * kQ[i]);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double edge = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    stages[i] = {edge / a0, (high ? -2.0 : 2.0) * edge / a0, edge / a0, -2.0 * c / a0,
                 (1.0 - alpha) / a0};
  }
  return stages;
}

// Where the balance of an order's sound lies: the shares of its energy below 150 Hz and above
// 8 kHz, and how wide it is (side over mid, RMS).
struct Balance {
  double low, high, width;
};

Balance balance(const Playback& playback, std::size_t first_frame, std::size_t frames) {
  std::array<std::array<Biquad, 2>, 2> low = {butterworth(150.0, false),
                                              butterworth(150.0, false)};
  std::array<std::array<Biquad, 2>, 2> high = {butterworth(8000.0, true),
                                               butterworth(8000.0, true)};
  double total = 0, below = 0, above = 0, mid = 0, side = 0;
  const std::size_t end = std::min(playback.audio.size() / 2, first_frame + frames);
  for (std::size_t f = first_frame; f < end; ++f) {
    const double l = playback.audio[2 * f], r = playback.audio[2 * f + 1];
    mid += (l + r) * (l + r) / 4;
    side += (l - r) * (l - r) / 4;
    for (int c = 0; c < 2; ++c) {
      const double x = c == 0 ? l : r;
      const double lo = low[c][1].step(low[c][0].step(x));
      const double hi = high[c][1].step(high[c][0].step(x));
      total += x * x;
      below += lo * lo;
      above += hi * hi;
    }
  }
  return {below / total, above / total, std::sqrt(side / mid)};
}

// The groove and the peak are mixed full: at most 35 % of the energy below 150 Hz, at least 1 %
// above 8 kHz, and wide, the side at least 0.3 of the mid.
TEST_F(AssetsModule, GrooveAndPeakAreMixedFullAndWide) {
  for (int order : {6, 7, 8, 11, 12, 13, 16}) {
    const Tick* begin = find_tick(*playback_, order, 0);
    const Tick* next = find_tick(*playback_, order + 1, 0);
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(next, nullptr);
    const Balance b =
        balance(*playback_, begin->first_frame, next->first_frame - begin->first_frame);
    EXPECT_LE(b.low, 0.35) << "order " << order;
    EXPECT_GE(b.high, 0.01) << "order " << order;
    EXPECT_GE(b.width, 0.3) << "order " << order;
  }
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
    if (std::sscanf(line, "Duration...: %d:%lf", &minutes, &seconds) == 2)
      result.seconds = minutes * 60 + seconds;
  }
  pclose(pipe);
  return result;
}

// The temporary folder is shared by every test process on the machine, so each file carries the
// process id: another run must not overwrite or remove it under our feet.
std::filesystem::path write_temp(const std::vector<std::uint8_t>& bytes, const char* name) {
  const std::filesystem::path file =
      std::filesystem::path(testing::TempDir()) / (std::to_string(getpid()) + "_" + name);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}

// The interleaved 16-bit frames of a canonical WAV file, or nothing.
std::vector<std::int16_t> wav_samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
  };
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = u32(at + 4);
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      std::vector<std::int16_t> samples(count);
      std::memcpy(samples.data(), &bytes[at + 8], count * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

TEST_F(AssetsModule, IndependentPlayersAgree) {
  const std::filesystem::path file = write_temp(*bytes_, "assets_module_test.xm");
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

namespace {

// openmpt123 renders the module too; order by order its level follows libxmp's, up to one gain
// for the whole song (the two mixers scale differently). An effect, envelope or sample that one
// player read otherwise would change the level of the orders that use it.
TEST_F(AssetsModule, IndependentPlayersSoundAlikeOrderByOrder) {
  const std::filesystem::path file = write_temp(*bytes_, "assets_module_render.xm");
  const std::filesystem::path wav = file.string() + ".wav";
  std::filesystem::remove(wav);
  const std::string command = "openmpt123 --render --samplerate 44100 --no-float -q '" +
                              file.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openmpt123 could not render the module";
  Playback openmpt;
  openmpt.audio = wav_samples(wav);
  std::filesystem::remove(wav);
  std::filesystem::remove(file);
  ASSERT_FALSE(openmpt.audio.empty());

  std::vector<double> ratios;
  for (int order = 0; order <= kLastOrder; ++order) {
    const Tick* begin = find_tick(*playback_, order, 0);
    ASSERT_NE(begin, nullptr);
    const std::size_t length = kRate * 8;  // the first 8 s of every order
    ratios.push_back(rms(openmpt, begin->first_frame, length) /
                     rms(*playback_, begin->first_frame, length));
  }
  std::vector<double> sorted = ratios;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (std::size_t order = 0; order < ratios.size(); ++order)
    EXPECT_NEAR(20.0 * std::log10(ratios[order] / median), 0.0, 1.0) << "order " << order;
}

}  // namespace

namespace {

// Which instrument each channel strikes on each row of an order, pitches aside: the rhythm and the
// instrumentation of the arrangement.
std::vector<int> arrangement(const xmp_module& mod, int order) {
  std::vector<int> strikes;
  const xmp_pattern& pattern = *mod.xxp[mod.xxo[order]];
  for (int channel = 0; channel < mod.chn; ++channel)
    for (int row = 0; row < pattern.rows; ++row) {
      const xmp_event& event = mod.xxt[pattern.index[channel]]->event[row];
      if (event.note > 0 && event.note < XMP_KEY_OFF)
        strikes.push_back((channel * 256 + row) * 256 + event.ins);
    }
  std::sort(strikes.begin(), strikes.end());
  return strikes;
}

// The share of strikes two orders have in common (1: the same arrangement).
double likeness(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> common;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  const std::size_t larger = std::max(a.size(), b.size());
  return larger == 0 ? 1.0 : static_cast<double>(common.size()) / static_cast<double>(larger);
}

// Where the picture changes the music moves on too. Inside a section an order repeats most of the
// strikes of the one before; across each scene's first order at least 30 % of them change.
TEST_F(AssetsModule, SectionsChangeWhereScenesChange) {
  ASSERT_NE(module_, nullptr) << "libxmp does not load the module";
  const xmp_module& mod = *module_;
  ASSERT_GE(mod.len, kLastOrder + 1);
  for (int order : {6, 8, 9, 10, 11, 14, 15, 16, 17})
    EXPECT_LE(likeness(arrangement(mod, order - 1), arrangement(mod, order)), 0.7)
        << "order " << order;
}

}  // namespace
