/*
 * Turns an XmSong into the bytes of an XM module in one forward pass. xm_write first checks the
 * song's counts and its order list, then appends the module header, the patterns and the
 * instruments, in that order, to one growing buffer. Patterns and instruments are checked as their
 * turn comes, so a bad record can throw after earlier ones have been appended; the buffer is local
 * to xm_write, and a caller never receives a partial module. Blocks follow one another without an
 * offset table, so each stored size must match exactly what is written for it.
 */
#include "tools/assets/xm_writer.h"

#include <stdexcept>

#include "core/bytes.h"

namespace {

constexpr char kXmSignature[] = "Extended Module: ";
constexpr int kXmNameBytes = 20;
constexpr std::uint8_t kXmNameEnd = 0x1A;
constexpr std::uint16_t kXmVersion = 0x0104;
// From the header-size field itself to the end of the order table: 20 bytes of fields and 256
// order slots.
constexpr std::uint32_t kXmHeaderSize = 276;
constexpr std::uint16_t kXmLinearFrequencies = 1;
// Counts its own four bytes: 4 for the size, 1 for the packing type, 2 for the rows and 2 for the
// packed size.
constexpr std::uint32_t kXmPatternHeaderSize = 9;
// Must equal what put_instrument writes up to the sample header: 33 bytes through the sample
// header size, 96 note slots, two envelopes of 48, 14 single bytes, 2 for the fadeout and 22
// reserved make 263. Adding a field there means changing this too.
constexpr std::uint32_t kXmInstrumentHeaderSize = 263;
constexpr int kXmInstrumentNameBytes = 22;
constexpr int kXmInstrumentReserved = 22;
// Three 32-bit values, six single bytes and the 22-byte name.
constexpr std::uint32_t kXmSampleHeaderSize = 40;
constexpr int kXmSampleNameBytes = 22;
constexpr int kXmNoteSlots = 96;
constexpr std::uint8_t kXmEnvelopeOn = 1;
constexpr std::uint8_t kXmEnvelopeSustain = 2;
constexpr std::uint8_t kXmEnvelopeLoop = 4;
constexpr std::uint8_t kXmSample16Bit = 0x10;
// A packed cell starts with a byte whose top bit is set; the low five bits say which of note,
// instrument, volume, effect and parameter follow.
constexpr std::uint8_t kXmPacked = 0x80;
constexpr std::uint32_t kXmMaxPackedSize = 0xFFFF;
// Speed and tempo meet without overlapping, as in the kXmSetSpeed effect: 31 is still ticks per
// row, 32 is the lowest tempo.
constexpr std::uint8_t kXmMaxTicksPerRow = 0x1F;
constexpr int kXmMinBpm = 32;
constexpr int kXmMaxBpm = 255;

[[noreturn]] void reject(const std::string& what) {
  throw std::invalid_argument("XM module: " + what);
}

void check(bool ok, const std::string& what) {
  if (!ok) reject(what);
}

struct Out {
  std::vector<std::uint8_t> bytes;
};

void put8(Out& out, std::uint8_t v) { out.bytes.push_back(v); }

// A fixed-width text field, padded with zeros; longer text is refused rather than cut.
void put_text(Out& out, const std::string& text, int width, const char* field) {
  check(static_cast<int>(text.size()) <= width, std::string(field) + " longer than its field");
  for (int i = 0; i < width; ++i)
    put8(out, i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : 0);
}

void put_zeros(Out& out, int count) {
  for (int i = 0; i < count; ++i) put8(out, 0);
}

// Keeping the note at 97 or below also serves put_cell: a note byte with its top bit set would
// read as a packing byte at the start of a cell written whole.
void check_cell(const XmCell& cell) {
  check(cell.note <= kXmKeyOff, "note above key-off");
  check(cell.instrument <= kXmMaxInstruments, "instrument number above 128");
  check(cell.volume == 0 || cell.volume >= kXmVolumeSet, "volume column byte below 0x10");
  check(cell.effect <= 0x23, "effect number above 0x23");
}

// Packing drops the fields that are zero; a cell with every field set is written whole, which
// the format allows and which is one byte shorter.
void put_cell(Out& out, const XmCell& cell) {
  // The order here is both the order in the file and the order of the mask bits, note in bit 0 up
  // to parameter in bit 4.
  const std::uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
  std::uint8_t mask = 0;
  for (int i = 0; i < 5; ++i)
    if (fields[i] != 0) mask = static_cast<std::uint8_t>(mask | (1u << i));
  // Note 49 with instrument 1 gives mask 0x03 and the bytes 0x83, 49, 1; an empty cell is the
  // single byte 0x80. With all five fields set, this byte is left out and the note comes first.
  if (mask != 0x1F) put8(out, static_cast<std::uint8_t>(kXmPacked | mask));
  for (int i = 0; i < 5; ++i)
    if (mask == 0x1F || fields[i] != 0) put8(out, fields[i]);
}

void put_pattern(Out& out, const XmPattern& pattern, int channels, std::size_t index) {
  const std::string where = "pattern " + std::to_string(index) + ": ";
  // Comes before the product below, so a negative row count never reaches the conversion to an
  // unsigned size.
  check(pattern.rows >= 1 && pattern.rows <= kXmMaxRows, where + "rows outside 1 to 256");
  check(pattern.cells.size() == static_cast<std::size_t>(pattern.rows) * channels,
        where + "cell count is not rows times channels");
  // Packed into a buffer of its own because the packed size, known only at the end, stands before
  // the data.
  Out packed;
  for (const XmCell& cell : pattern.cells) {
    check_cell(cell);
    put_cell(packed, cell);
  }
  // The largest pattern within the limits, 256 rows of 32 channels at five bytes a cell, takes
  // 40,960 bytes. Raising those limits makes this check matter, since the size is stored in 16
  // bits.
  check(packed.bytes.size() <= kXmMaxPackedSize, where + "packed data above 65535 bytes");
  bytes_append_u32(out.bytes, kXmPatternHeaderSize);
  put8(out, 0);  // packing type: always 0
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(pattern.rows));
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(packed.bytes.size()));
  out.bytes.insert(out.bytes.end(), packed.bytes.begin(), packed.bytes.end());
}

// The flags are what tell "none" from point 0, because put_instrument stores 0 for both. Testing
// loop_start alone is enough once check_envelope has made sure that both loop ends are given or
// neither.
std::uint8_t envelope_flags(const XmEnvelope& envelope) {
  if (envelope.points.empty()) return 0;
  std::uint8_t flags = kXmEnvelopeOn;
  if (envelope.sustain >= 0) flags |= kXmEnvelopeSustain;
  if (envelope.loop_start >= 0) flags |= kXmEnvelopeLoop;
  return flags;
}

void check_envelope(const XmEnvelope& envelope, const std::string& where) {
  const int count = static_cast<int>(envelope.points.size());
  check(count <= kXmMaxEnvelopePoints, where + "more than 12 envelope points");
  for (int i = 0; i < count; ++i) {
    check(envelope.points[i].value <= kXmMaxVolume, where + "envelope value above 64");
    check(i == 0 || envelope.points[i].tick > envelope.points[i - 1].tick,
          where + "envelope ticks not rising");
  }
  check(count > 0 || (envelope.sustain < 0 && envelope.loop_start < 0),
        where + "sustain or loop on an empty envelope");
  check(envelope.sustain < count, where + "sustain point outside the envelope");
  check((envelope.loop_start < 0) == (envelope.loop_end < 0), where + "envelope loop half given");
  // Without a loop both ends are negative, and the usual -1 and -1 pass. A loop of one point, with
  // equal ends, is allowed.
  check(envelope.loop_start <= envelope.loop_end && envelope.loop_end < count,
        where + "envelope loop outside the envelope");
}

void check_sample(const XmSample& sample, const std::string& where) {
  const std::size_t frames = sample.data.size();
  // Two bytes a frame, and the length field is 32 bits.
  check(frames <= 0x7FFFFFFFu, where + "sample too long");
  check(sample.volume <= kXmMaxVolume, where + "sample volume above 64");
  if (sample.loop != XmLoop::kNone) {
    check(sample.loop_length > 0, where + "empty sample loop");
    // Subtracting avoids the 32-bit wrap that adding start and length could cause; the first test
    // keeps the subtraction from going below zero. With 100 frames and a start of 60, a length of
    // 40 passes and 41 is refused.
    check(sample.loop_start <= frames && sample.loop_length <= frames - sample.loop_start,
          where + "sample loop outside the sample");
  }
}

void put_instrument(Out& out, const XmInstrument& instrument, std::size_t index) {
  // Numbered from 1, as pattern cells name instruments; patterns are reported from 0, as orders
  // name them.
  const std::string where = "instrument " + std::to_string(index + 1) + ": ";
  const XmEnvelope& envelope = instrument.volume_envelope;
  check_envelope(envelope, where);
  check_sample(instrument.sample, where);
  const XmSample& sample = instrument.sample;

  bytes_append_u32(out.bytes, kXmInstrumentHeaderSize);
  put_text(out, instrument.name, kXmInstrumentNameBytes, "instrument name");
  put8(out, 0);   // instrument type: always 0
  bytes_append_u16(out.bytes, 1);  // samples
  bytes_append_u32(out.bytes, kXmSampleHeaderSize);
  put_zeros(out, kXmNoteSlots);  // every note plays sample 0
  // All twelve slots are written whatever the point count, which keeps the header at its fixed
  // size.
  for (int i = 0; i < kXmMaxEnvelopePoints; ++i) {
    const bool used = i < static_cast<int>(envelope.points.size());
    bytes_append_u16(out.bytes, used ? envelope.points[i].tick : 0);
    bytes_append_u16(out.bytes, used ? envelope.points[i].value : 0);
  }
  put_zeros(out, kXmMaxEnvelopePoints * 4);  // panning envelope, unused
  put8(out, static_cast<std::uint8_t>(envelope.points.size()));
  put8(out, 0);  // panning envelope points
  put8(out, static_cast<std::uint8_t>(envelope.sustain < 0 ? 0 : envelope.sustain));
  put8(out, static_cast<std::uint8_t>(envelope.loop_start < 0 ? 0 : envelope.loop_start));
  put8(out, static_cast<std::uint8_t>(envelope.loop_end < 0 ? 0 : envelope.loop_end));
  put_zeros(out, 3);  // panning sustain and loop
  put8(out, envelope_flags(envelope));
  put8(out, 0);  // panning envelope off
  put8(out, instrument.vibrato_type);
  put8(out, instrument.vibrato_sweep);
  put8(out, instrument.vibrato_depth);
  put8(out, instrument.vibrato_rate);
  bytes_append_u16(out.bytes, instrument.fadeout);
  put_zeros(out, kXmInstrumentReserved);

  const bool looped = sample.loop != XmLoop::kNone;
  bytes_append_u32(out.bytes, static_cast<std::uint32_t>(sample.data.size() * 2));
  // Loop values of an unlooped sample are not checked by check_sample, so they are dropped here
  // instead of reaching the file.
  bytes_append_u32(out.bytes, looped ? sample.loop_start * 2 : 0);
  bytes_append_u32(out.bytes, looped ? sample.loop_length * 2 : 0);
  put8(out, sample.volume);
  put8(out, static_cast<std::uint8_t>(sample.finetune));
  // The XmLoop values go straight into the low bits: a ping-pong loop gives 0x12.
  put8(out, static_cast<std::uint8_t>(kXmSample16Bit | static_cast<std::uint8_t>(sample.loop)));
  put8(out, sample.panning);
  put8(out, static_cast<std::uint8_t>(sample.relative_note));
  // Readers take 0xAD here for ADPCM-packed sample data: it must stay 0.
  put8(out, 0);
  put_text(out, sample.name, kXmSampleNameBytes, "sample name");

  // Each frame is stored as its difference from the previous one, wrapping in 16 bits.
  std::uint16_t previous = 0;
  for (std::int16_t value : sample.data) {
    const auto current = static_cast<std::uint16_t>(value);
    // The first frame is stored as it is. Frames 100 and 90 become 100 and 0xFFF6, and adding
    // those in 16 bits gives 90 again; even a jump from -32768 to 32767 survives, as 0xFFFF.
    bytes_append_u16(out.bytes, static_cast<std::uint16_t>(current - previous));
    previous = current;
  }
}

}  // namespace

std::vector<std::uint8_t> xm_write(const XmSong& song) {
  check(song.channels >= 2 && song.channels <= kXmMaxChannels && song.channels % 2 == 0,
        "channel count not even between 2 and 32");
  check(!song.orders.empty() && song.orders.size() <= kXmMaxOrders, "order count outside 1 to 256");
  check(song.restart >= 0 && song.restart < static_cast<int>(song.orders.size()),
        "restart order outside the order list");
  check(!song.patterns.empty() && song.patterns.size() <= kXmMaxPatterns,
        "pattern count outside 1 to 256");
  check(song.instruments.size() <= kXmMaxInstruments, "more than 128 instruments");
  check(song.speed >= 1 && song.speed <= kXmMaxTicksPerRow, "speed outside 1 to 31");
  check(song.bpm >= kXmMinBpm && song.bpm <= kXmMaxBpm, "bpm outside 32 to 255");
  // Runs over the used orders only; the padding written later names pattern 0, which exists
  // because an empty pattern list was refused above.
  for (std::uint8_t order : song.orders)
    check(order < song.patterns.size(), "order names a missing pattern");

  Out out;
  // Stops before the literal's terminating zero, which is not part of the 17-byte signature.
  for (int i = 0; kXmSignature[i] != 0; ++i) put8(out, static_cast<std::uint8_t>(kXmSignature[i]));
  put_text(out, song.name, kXmNameBytes, "module name");
  put8(out, kXmNameEnd);
  put_text(out, song.tracker, kXmNameBytes, "tracker name");
  bytes_append_u16(out.bytes, kXmVersion);
  // The field starts at byte 60, so the first pattern begins at 60 + 276 = 336.
  bytes_append_u32(out.bytes, kXmHeaderSize);
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(song.orders.size()));
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(song.restart));
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(song.channels));
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(song.patterns.size()));
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(song.instruments.size()));
  bytes_append_u16(out.bytes, kXmLinearFrequencies);
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(song.speed));
  bytes_append_u16(out.bytes, static_cast<std::uint16_t>(song.bpm));
  for (int i = 0; i < kXmMaxOrders; ++i)
    put8(out, i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);

  for (std::size_t i = 0; i < song.patterns.size(); ++i)
    put_pattern(out, song.patterns[i], song.channels, i);
  for (std::size_t i = 0; i < song.instruments.size(); ++i)
    put_instrument(out, song.instruments[i], i);
  return out.bytes;
}
