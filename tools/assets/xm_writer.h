// Writes a FastTracker 2 extended module (XM, format version 0x0104) from plain records: packed
// patterns, one 16-bit delta-coded sample per instrument, sample loops and volume envelopes.
// Panning envelopes, 8-bit samples and several samples per instrument are not written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kXmMaxChannels = 32;
inline constexpr int kXmMaxRows = 256;
inline constexpr int kXmMaxOrders = 256;
inline constexpr int kXmMaxPatterns = 256;
inline constexpr int kXmMaxInstruments = 128;
inline constexpr int kXmMaxEnvelopePoints = 12;
inline constexpr int kXmMaxVolume = 64;

// Note numbers of a pattern cell: 1 is C-0, 49 is C-4, 96 is B-7; 97 releases the key.
inline constexpr std::uint8_t kXmNoteNone = 0;
inline constexpr std::uint8_t kXmNoteC0 = 1;
inline constexpr std::uint8_t kXmNoteLast = 96;
inline constexpr std::uint8_t kXmKeyOff = 97;

// The volume column's "set volume" commands are 0x10 (volume 0) to 0x50 (volume 64).
inline constexpr std::uint8_t kXmVolumeSet = 0x10;

// Effect numbers of the effect column that every XM player treats alike.
enum XmEffect : std::uint8_t {
  kXmArpeggio = 0x0,
  kXmPortaUp = 0x1,
  kXmPortaDown = 0x2,
  kXmTonePorta = 0x3,
  kXmVibrato = 0x4,
  kXmSetPanning = 0x8,
  kXmVolumeSlide = 0xA,
  kXmSetVolume = 0xC,
  kXmPatternBreak = 0xD,
  kXmSetSpeed = 0xF,  // below 0x20: ticks per row; from 0x20 on: beats per minute
  kXmGlobalVolume = 0x10,
};

// One cell of a pattern. Zero everywhere is an empty cell. An effect 0 with parameter 0 means no
// effect (an arpeggio needs a non-zero parameter).
struct XmCell {
  std::uint8_t note = kXmNoteNone;
  std::uint8_t instrument = 0;  // 1-based; 0 keeps the channel's instrument
  std::uint8_t volume = 0;      // volume column byte; 0 is empty
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

// rows × channels cells, row-major: cell (row, channel) at row × channels + channel.
struct XmPattern {
  int rows = 64;
  std::vector<XmCell> cells;
};

struct XmEnvelopePoint {
  std::uint16_t tick = 0;   // ticks from the note's start; strictly rising along the envelope
  std::uint16_t value = 0;  // 0 to 64
};

// An envelope with no points is off. Point indices of -1 mean "none".
struct XmEnvelope {
  std::vector<XmEnvelopePoint> points;
  int sustain = -1;
  int loop_start = -1;
  int loop_end = -1;
};

enum class XmLoop : std::uint8_t { kNone = 0, kForward = 1, kPingPong = 2 };

// Positions and lengths count sample frames (the file stores bytes, two per frame).
struct XmSample {
  std::string name;
  std::vector<std::int16_t> data;
  XmLoop loop = XmLoop::kNone;
  std::uint32_t loop_start = 0;
  std::uint32_t loop_length = 0;
  std::uint8_t volume = kXmMaxVolume;  // 0 to 64
  std::int8_t finetune = 0;            // 1/128 of a semitone
  std::uint8_t panning = 128;          // 0 left, 255 right
  std::int8_t relative_note = 0;       // semitones added to every note
};

struct XmInstrument {
  std::string name;
  XmSample sample;  // played on every note
  XmEnvelope volume_envelope;
  std::uint16_t fadeout = 0;      // volume lost per tick after key release, in 1/32768 of full
  std::uint8_t vibrato_type = 0;  // automatic vibrato: 0 sine, 1 square, 2 ramp down, 3 ramp up
  std::uint8_t vibrato_sweep = 0;
  std::uint8_t vibrato_depth = 0;
  std::uint8_t vibrato_rate = 0;
};

struct XmSong {
  std::string name;     // up to 20 characters
  std::string tracker;  // up to 20 characters
  int channels = 8;     // even, 2 to 32
  int speed = 6;        // ticks per row at the start
  int bpm = 125;        // beats per minute at the start (a tick lasts 2.5 / bpm seconds)
  int restart = 0;      // order to continue from after the last
  std::vector<std::uint8_t> orders;  // pattern indices
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

// The file's bytes. Throws std::invalid_argument, naming the field, when a record breaks a limit of
// the format (counts, lengths, a loop outside its sample, an order naming a missing pattern, ...).
std::vector<std::uint8_t> xm_write(const XmSong& song);
