// The XM writer, read back by libxmp: what a player sees is what the records said, and records
// that break the format's limits are refused.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/assets/xm_writer.h"

namespace {

constexpr int kChannels = 4;

// Cells lie row after row in one flat list, so a cell's index is row * kChannels + channel. The
// list must hold exactly rows * kChannels cells, or xm_write refuses the pattern.
XmPattern empty_pattern(int rows) {
  XmPattern pattern;
  pattern.rows = rows;
  pattern.cells.assign(static_cast<std::size_t>(rows) * kChannels, XmCell{});
  return pattern;
}

// Two patterns of different lengths, played out of order, and two instruments: one looped with an
// envelope, whose sample swings across the whole 16-bit range (so the delta coding must wrap),
// and one plain.
XmSong small_song() {
  XmSong song;
  song.name = "test";
  song.tracker = "FastTracker v2.00";
  song.channels = kChannels;
  song.speed = 3;
  song.bpm = 140;
  song.orders = {1, 0, 1};
  song.patterns = {empty_pattern(64), empty_pattern(32)};
  XmPattern& first = song.patterns[0];
  first.cells[0] = {49, 1, kXmVolumeSet + 40, kXmVibrato, 0x34};     // every field
  // Index 5 * 4 + 3 = 23 is row 5, channel 3. A cell without note, instrument or volume must not
  // lose its effect.
  first.cells[5 * kChannels + 3] = {0, 0, 0, kXmVolumeSlide, 0x0F};  // an effect alone
  // The last row of the longer pattern; a writer that dropped or shifted rows would lose this
  // key-off.
  first.cells[63 * kChannels + 2] = {kXmKeyOff, 0, 0, 0, 0};
  // Note 96 is the highest pitch, just below key-off, on the last row of the shorter pattern.
  // Instruments count from 1 in cells, so 2 is `plain`.
  song.patterns[1].cells[31 * kChannels + 1] = {96, 2, 0, 0, 0};

  XmInstrument looped;
  looped.name = "looped";
  looped.sample.name = "swing";
  // From 32767 to -32768 the difference is -65535, which wraps to 1 in 16 bits; the reader's
  // addition wraps back to the same value.
  looped.sample.data = {0, 32767, -32768, 12345, -1, 1, -32768, 32767, 7, -7};
  looped.sample.loop = XmLoop::kForward;
  // The loop covers frames 3 to 7 and leaves two frames behind it, so the sample's length and the
  // loop's end are different numbers.
  looped.sample.loop_start = 3;
  looped.sample.loop_length = 5;
  looped.sample.volume = 50;
  looped.sample.finetune = -16;
  looped.sample.relative_note = 24;
  // Each point is a tick and a value. Sustain and loop name points by index from 0, so 3 is the
  // last valid one here.
  looped.volume_envelope.points = {{0, 0}, {4, 64}, {20, 32}, {40, 10}};
  looped.volume_envelope.sustain = 2;
  looped.volume_envelope.loop_start = 1;
  looped.volume_envelope.loop_end = 3;
  looped.fadeout = 700;
  XmInstrument plain;
  plain.name = "plain";
  plain.sample.data = {100, -100, 200, -200};
  song.instruments = {looped, plain};
  return song;
}

struct XmpDeleter {
  // The module goes before the context that holds it. No player is started in this file, so there
  // is none to end. This also runs when an ASSERT leaves the test early.
  void operator()(char* context) const {
    xmp_release_module(context);
    xmp_free_context(context);
  }
};

TEST(AssetsModuleWriter, LibxmpReadsBackWhatWasWritten) {
  const XmSong song = small_song();
  const std::vector<std::uint8_t> bytes = xm_write(song);
  // The fixed start of an XM file takes 60 bytes, the version being the last two. The size is
  // asserted first so that the reads below stay inside the buffer.
  ASSERT_GE(bytes.size(), 60u);
  EXPECT_EQ(std::memcmp(bytes.data(), "Extended Module: ", 17), 0);
  // The version is stored low byte first: 0x04, then 0x01.
  EXPECT_EQ(bytes[58] | bytes[59] << 8, 0x0104);

  std::unique_ptr<char, XmpDeleter> context(xmp_create_context());
  ASSERT_EQ(
      xmp_load_module_from_memory(context.get(), bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(context.get(), &info);
  // The module belongs to the context, so this reference and those taken from it hold while
  // `context` lives.
  const xmp_module& mod = *info.mod;
  EXPECT_STREQ(mod.name, "test");
  EXPECT_EQ(mod.chn, kChannels);
  EXPECT_EQ(mod.spd, 3);
  EXPECT_EQ(mod.bpm, 140);
  ASSERT_EQ(mod.len, 3);
  EXPECT_EQ(mod.xxo[0], 1);
  EXPECT_EQ(mod.xxo[1], 0);
  EXPECT_EQ(mod.xxp[0]->rows, 64);
  EXPECT_EQ(mod.xxp[1]->rows, 32);

  // libxmp keeps one track per channel, and a pattern lists the track numbers. A cell is therefore
  // found through the pattern's index and then by row.
  auto event = [&](int pattern, int row, int channel) -> const xmp_event& {
    return mod.xxt[mod.xxp[pattern]->index[channel]]->event[row];
  };
  // libxmp counts notes from C-0 = 13 and volumes from 1 (0 is "none").
  EXPECT_EQ(event(0, 0, 0).note, 49 + 12);
  EXPECT_EQ(event(0, 0, 0).ins, 1);
  EXPECT_EQ(event(0, 0, 0).vol, 40 + 1);
  EXPECT_EQ(event(0, 0, 0).fxt, 0x04);
  EXPECT_EQ(event(0, 0, 0).fxp, 0x34);
  EXPECT_EQ(event(0, 5, 3).note, 0);
  EXPECT_EQ(event(0, 5, 3).fxt, 0x0A);
  EXPECT_EQ(event(0, 5, 3).fxp, 0x0F);
  // Key-off has its own code in libxmp and does not follow the shift by 12 that the pitches get.
  EXPECT_EQ(event(0, 63, 2).note, XMP_KEY_OFF);
  EXPECT_EQ(event(1, 31, 1).note, 96 + 12);
  EXPECT_EQ(event(1, 31, 1).ins, 2);
  EXPECT_EQ(event(0, 1, 0).note, 0);  // empty cells stay empty
  EXPECT_EQ(event(0, 1, 0).ins, 0);

  ASSERT_EQ(mod.ins, 2);
  ASSERT_EQ(mod.smp, 2);
  const xmp_instrument& inst = mod.xxi[0];
  EXPECT_STREQ(inst.name, "looped");
  ASSERT_EQ(inst.aei.npt, 4);
  EXPECT_TRUE(inst.aei.flg & XMP_ENVELOPE_ON);
  EXPECT_TRUE(inst.aei.flg & XMP_ENVELOPE_SUS);
  EXPECT_TRUE(inst.aei.flg & XMP_ENVELOPE_LOOP);
  EXPECT_EQ(inst.aei.sus, 2);
  EXPECT_EQ(inst.aei.lps, 1);
  EXPECT_EQ(inst.aei.lpe, 3);
  // The envelope is a flat list of tick and value pairs, so point 2 lies at indices 4 and 5 and
  // reads {20, 32}.
  EXPECT_EQ(inst.aei.data[2 * 2], 20);
  EXPECT_EQ(inst.aei.data[2 * 2 + 1], 32);
  EXPECT_EQ(inst.sub[0].vol, 50);
  EXPECT_EQ(inst.sub[0].xpo, 24);
  // A negative finetune shows that the sign survives the trip through a single byte.
  EXPECT_EQ(inst.sub[0].fin, -16);
  EXPECT_FALSE(mod.xxi[1].aei.flg & XMP_ENVELOPE_ON);

  // The instrument refers to its sample by number, so the check follows that link instead of
  // assuming the order of the samples.
  const xmp_sample& swing = mod.xxs[inst.sub[0].sid];
  EXPECT_TRUE(swing.flg & XMP_SAMPLE_16BIT);
  EXPECT_TRUE(swing.flg & XMP_SAMPLE_LOOP);
  // Lengths and loop points are in frames here, although each frame takes two bytes in the file.
  ASSERT_EQ(swing.len, 10);
  EXPECT_EQ(swing.lps, 3);
  // The end is exclusive: 3 + 5 = 8.
  EXPECT_EQ(swing.lpe, 8);
  // libxmp overwrites the frames after a loop's end with the loop's start, for its interpolation.
  const auto* data = reinterpret_cast<const std::int16_t*>(swing.data);
  for (int i = 0; i < swing.lpe; ++i) EXPECT_EQ(data[i], song.instruments[0].sample.data[i]) << i;
  const xmp_sample& plain = mod.xxs[mod.xxi[1].sub[0].sid];
  EXPECT_FALSE(plain.flg & XMP_SAMPLE_LOOP);
  ASSERT_EQ(plain.len, 4);
  const auto* plain_data = reinterpret_cast<const std::int16_t*>(plain.data);
  // Without a loop nothing is overwritten, so all frames are compared.
  for (int i = 0; i < plain.len; ++i)
    EXPECT_EQ(plain_data[i], song.instruments[1].sample.data[i]) << i;
}

TEST(AssetsModuleWriter, RefusesRecordsOutsideTheFormat) {
  struct Case {
    const char* what;
    std::function<void(XmSong&)> spoil;
  };
  // Several cases sit just past a limit. Patterns 0 and 1 exist, so order 2 names none; three
  // orders make restart 3 too far; a loop of 8 from frame 3 ends at 11 in a sample of 10; tick 3
  // follows tick 4.
  const Case cases[] = {
      {"odd channel count", [](XmSong& s) { s.channels = 5; }},
      {"no orders", [](XmSong& s) { s.orders.clear(); }},
      {"order names a missing pattern", [](XmSong& s) { s.orders.push_back(2); }},
      {"restart beyond the orders", [](XmSong& s) { s.restart = 3; }},
      {"bpm too slow", [](XmSong& s) { s.bpm = 20; }},
      {"cells do not fill the pattern", [](XmSong& s) { s.patterns[1].cells.pop_back(); }},
      {"pattern of 300 rows", [](XmSong& s) { s.patterns[1] = empty_pattern(300); }},
      {"volume column below 0x10", [](XmSong& s) { s.patterns[0].cells[1].volume = 0x05; }},
      {"note beyond key-off", [](XmSong& s) { s.patterns[0].cells[1].note = 98; }},
      {"module name too long", [](XmSong& s) { s.name = std::string(21, 'x'); }},
      {"thirteen envelope points",
       [](XmSong& s) {
         auto& e = s.instruments[0].volume_envelope;
         e.points.clear();
         // The ticks rise and the values stay within 64, so the number of points, one above the
         // format's twelve, is what must be refused.
         for (int i = 0; i < 13; ++i) e.points.push_back({static_cast<std::uint16_t>(i * 2), 10});
         e.sustain = e.loop_start = e.loop_end = -1;
       }},
      {"envelope above 64",
       [](XmSong& s) { s.instruments[0].volume_envelope.points[1].value = 65; }},
      {"envelope ticks fall",
       [](XmSong& s) { s.instruments[0].volume_envelope.points[2].tick = 3; }},
      {"sustain beyond the points",
       [](XmSong& s) { s.instruments[0].volume_envelope.sustain = 4; }},
      {"loop runs past the sample", [](XmSong& s) { s.instruments[0].sample.loop_length = 8; }},
      {"empty loop", [](XmSong& s) { s.instruments[0].sample.loop_length = 0; }},
      {"sample volume above 64", [](XmSong& s) { s.instruments[1].sample.volume = 65; }},
  };
  // The control: the unspoiled song is accepted, so a throw below comes from the change the case
  // made.
  EXPECT_NO_THROW(xm_write(small_song()));
  for (const Case& c : cases) {
    // Each case gets a fresh song, because spoil() alters it in place and an earlier fault would
    // otherwise hide a missing check.
    XmSong song = small_song();
    c.spoil(song);
    EXPECT_THROW(xm_write(song), std::invalid_argument) << c.what;
  }
}

}  // namespace
