#include "tools/assets/song.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/assets/song_kit.h"

namespace {

using Note = std::uint8_t;

constexpr int kRowsPerBar = 16;
constexpr int kBars = kSongRows / kRowsPerBar;
constexpr int kEchoDelay = 3;           // rows
constexpr int kHarmonyMinDistance = 3;  // semitones
constexpr int kHarmonyMaxDistance = 7;
// The chord spreads from hard left to hard right; the second lead voice answers from the right
// while the lead sits a little left, so the band has width around a centred kick and bass.
constexpr std::uint8_t kPadPanning[3] = {0x18, 0x80, 0xE8};
constexpr std::uint8_t kSecondPanning = 0xE0;
constexpr std::uint8_t kArpMinor = 0x37;     // +3 and +7 semitones
constexpr std::uint8_t kArpMajor = 0x47;     // +4 and +7
constexpr std::uint8_t kLeadVibrato = 0x34;  // speed 3, depth 4
constexpr std::uint8_t kGlide = 0x18;        // tone portamento speed
constexpr int kVibratoAfter = 4;             // rows a note holds before its vibrato starts
constexpr int kVibratoMinLength = 8;
// The caption stabs and their doubling strike at full strength: they must stand out of the band.
constexpr int kAccentVelocity = 64;
// Volume slides by 1 on every tick but the first: up in the effect column, down in the volume one.
constexpr std::uint8_t kSwellStep = 0x10;
constexpr std::uint8_t kEndingFade = 0x61;
// The whole band's level: it sets the loudness of the mix without touching its balance.
constexpr std::uint8_t kGlobalVolume = 56;
// Tempo of the finale: it broadens bar by bar so that the last caption's fade ends before the
// presentation does (the picture needs 8.33 s from the start of the last order to reach black).
constexpr int kFinaleBpm[4] = {78, 72, 66, 66};
constexpr int kLastBarBpm = 84;  // the last bar of the order before the finale
// Rows of the last order: the bass lets go, the held voices start to fade, and all is silent.
constexpr int kEndingRelease = 36;
constexpr int kEndingFadeFrom = 34;
constexpr int kEndingSilent = 46;

// "C-4", "C#4", "Db4" or "C4" to an XM note number (1 is C-0).
Note note(const char* name) {
  static constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char* p = name;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  if (letter < 'A' || letter > 'G') throw std::invalid_argument(std::string("bad note ") + name);
  int semitone = kSemitones[letter - 'A'];
  ++p;
  if (*p == '#') {
    ++semitone;
    ++p;
  } else if (*p == 'b') {
    --semitone;
    ++p;
  } else if (*p == '-') {
    ++p;
  }
  if (*p < '0' || *p > '7' || p[1] != '\0')
    throw std::invalid_argument(std::string("bad note ") + name);
  const int number = (*p - '0') * 12 + semitone + 1;
  if (number < kXmNoteC0 || number > kXmNoteLast)
    throw std::invalid_argument(std::string("note out of range ") + name);
  return static_cast<Note>(number);
}

struct Chord {
  const char* bass;
  const char* pad[3];
  bool major;
};

// Voiced close around middle C so that the pads move by steps.
constexpr Chord kDm{"D-2", {"D-4", "F-4", "A-4"}, false};
constexpr Chord kBb{"Bb1", {"D-4", "F-4", "Bb4"}, true};
constexpr Chord kF{"F-2", {"C-4", "F-4", "A-4"}, true};
constexpr Chord kC{"C-2", {"C-4", "E-4", "G-4"}, true};
constexpr Chord kGm{"G-1", {"D-4", "G-4", "Bb4"}, false};
constexpr Chord kA{"A-1", {"C#4", "E-4", "A-4"}, true};

enum class Drums { kNone, kPulse, kHalf, kGroove, kDrive, kBreak, kBuild };
enum class Arp { kNone, kEighths, kSixteenths };
enum class Bass { kNone, kHold, kEighths, kDrive, kPedal };
enum class Pads { kNone, kDark, kFull };
// What the second lead channel does: nothing, repeat the lead later and softer, or sing a chord
// tone below it.
enum class Second { kNone, kEcho, kHarmony };

struct Section {
  Chord chords[kBars];
  Drums drums = Drums::kNone;
  Bass bass = Bass::kNone;
  Pads pads = Pads::kNone;
  int pad_volume = 44;         // 0 to 64
  const char* lead = nullptr;  // "NOTE:ROWS ..." filling the 64 rows; "-" rests, "~" glides
  int lead_volume = 0;
  std::uint8_t lead_sound = kInstLead;  // the pulse; the peak's saws; bells in the intro
  Second second = Second::kNone;
  Arp arp = Arp::kNone;
  bool bells = false;
  bool crash = false;  // a crash on the first row
  bool fill = false;   // toms over the last beat
  bool riser = false;  // a rush of noise over the last bar
  bool swell = false;  // the pads grow louder through the last two bars
};

constexpr const char* kThemeA =
    "D5:4 A4:2 C5:2 D5:4 E5:2 F5:2  F5:6 E5:2 D5:4 C5:2 D5:2 "
    "C5:6 A4:2 F4:4 G4:2 A4:2  G4:8 E4:4 G4:2 C5:2";
constexpr const char* kThemeB =
    "D5:4 Bb4:2 G4:2 Bb4:4 C5:2 D5:2  F5:6 D5:2 Bb4:4 C5:2 D5:2 "
    "C5:4 A4:4 F5:4 E5:2 D5:2  C#5:8 E5:4 A4:4";
constexpr const char* kThemeCadence =
    "D5:4 A4:2 C5:2 D5:4 E5:2 F5:2  F5:6 E5:2 D5:4 C5:2 D5:2 "
    "E5:6 G5:2 E5:4 D5:2 C5:2  C#5:8 E5:4 A5:4";
constexpr const char* kBellCall = "A4:12 D5:4  F4:12 D5:4  C5:12 A4:4  G4:16";
constexpr const char* kSkyCall = "A4:12 D5:4  Bb4:12 G4:4  F4:8 D5:8  C#5:12 -:4";
constexpr const char* kSkyAnswer =
    "A4:6 D5:2 F5:8  G5:6 F5:2 D5:4 Bb4:4  D5:8 F5:4 Bb5:4  A5:8 E5:4 C#5:4";
constexpr const char* kHouse =
    "F5:4 D5:4 Bb4:4 D5:4  E5:4 G5:4 E5:4 C5:4  D5:8 F5:4 A5:4  A5:12 G5:2 F5:2";
constexpr const char* kClimb =
    "G4:2 Bb4:2 D5:2 G5:2 D5:2 Bb4:2 G4:2 Bb4:2  G4:2 Bb4:2 D5:2 G5:2 Bb5:4 G5:4 "
    "A4:2 C#5:2 E5:2 A5:2 E5:2 C#5:2 A4:2 C#5:2  A4:2 C#5:2 E5:2 A5:2 C#6:4 E6:4";
constexpr const char* kCredits =
    "D6:4 F5:4 Bb5:4 D6:4  E6:4 C6:4 G5:4 E5:4  F5:6 E5:2 D5:4 A5:4  C#6:8 A5:4 E5:4";
constexpr const char* kBridge = "D5:16  C5:12 ~A4:4  Bb4:8 ~D5:8  C#5:16";
constexpr const char* kFinale =
    "D5:4 A4:2 C5:2 D5:4 E5:2 F5:2  F5:6 E5:2 D5:4 F5:2 A5:2  Bb5:8 A5:4 G5:4  A5:12 -:4";
constexpr const char* kEnding = "F5:8 D5:8  E5:8 C#5:8  D5:24 -:8";

// The arc: a quiet opening of pads and bells, a groove from order 6, a breakdown at 9, the build
// at 10, the peak with the caption stabs from 11 to 14, a half-time bridge at 15, the finale.
// clang-format off
const Section kSections[kSongOrders] = {
    {.chords = {kDm, kBb, kF, kC}, .pads = Pads::kDark, .pad_volume = 26, .bells = true},
    {.chords = {kDm, kBb, kF, kC}, .bass = Bass::kHold, .pads = Pads::kDark, .pad_volume = 32,
     .lead = kBellCall, .lead_volume = 44, .lead_sound = kInstBell, .second = Second::kEcho},
    {.chords = {kDm, kBb, kF, kC}, .drums = Drums::kPulse, .bass = Bass::kHold, .pads = Pads::kDark,
     .pad_volume = 36, .bells = true},
    {.chords = {kGm, kBb, kF, kA}, .drums = Drums::kPulse, .bass = Bass::kEighths,
     .pads = Pads::kFull, .pad_volume = 36, .bells = true},
    {.chords = {kDm, kBb, kF, kC}, .drums = Drums::kHalf, .bass = Bass::kEighths,
     .pads = Pads::kFull, .pad_volume = 38, .lead = kThemeA, .lead_volume = 40},
    {.chords = {kGm, kBb, kF, kA}, .drums = Drums::kHalf, .bass = Bass::kEighths,
     .pads = Pads::kFull, .pad_volume = 38, .lead = kThemeB, .lead_volume = 44, .riser = true},
    // Sky: the groove starts.
    {.chords = {kDm, kGm, kBb, kA}, .drums = Drums::kGroove, .bass = Bass::kDrive,
     .pads = Pads::kFull, .lead = kSkyCall, .lead_volume = 44, .second = Second::kEcho,
     .arp = Arp::kEighths, .crash = true},
    {.chords = {kDm, kGm, kBb, kA}, .drums = Drums::kGroove, .bass = Bass::kDrive,
     .pads = Pads::kFull, .lead = kSkyAnswer, .lead_volume = 44, .second = Second::kEcho,
     .arp = Arp::kEighths, .fill = true},
    // House: a broken beat under sixteenth arpeggios, the melody up high.
    {.chords = {kBb, kC, kDm, kDm}, .drums = Drums::kBreak, .bass = Bass::kEighths,
     .pads = Pads::kFull, .lead = kHouse, .lead_volume = 46, .second = Second::kEcho,
     .arp = Arp::kSixteenths, .crash = true, .fill = true},
    // Blobs: the breakdown, half time, no lead.
    {.chords = {kBb, kGm, kDm, kA}, .drums = Drums::kHalf, .bass = Bass::kHold, .pads = Pads::kDark,
     .pad_volume = 40, .arp = Arp::kEighths, .bells = true, .crash = true},
    // Depth: the build on the dominant.
    {.chords = {kGm, kGm, kA, kA}, .drums = Drums::kBuild, .bass = Bass::kPedal,
     .pads = Pads::kFull, .pad_volume = 30, .lead = kClimb, .lead_volume = 40,
     .second = Second::kEcho, .arp = Arp::kEighths, .riser = true, .swell = true},
    // Greetings: the peak, the theme on bright saws over a second voice, stabs on the caption rows.
    {.chords = {kDm, kBb, kF, kC}, .drums = Drums::kDrive, .bass = Bass::kDrive,
     .pads = Pads::kFull, .pad_volume = 46, .lead = kThemeA, .lead_volume = 50,
     .lead_sound = kInstBrightLead, .second = Second::kHarmony, .arp = Arp::kSixteenths,
     .crash = true},
    {.chords = {kGm, kBb, kF, kA}, .drums = Drums::kDrive, .bass = Bass::kDrive,
     .pads = Pads::kFull, .pad_volume = 46, .lead = kThemeB, .lead_volume = 50,
     .lead_sound = kInstBrightLead, .second = Second::kHarmony, .arp = Arp::kSixteenths},
    {.chords = {kDm, kBb, kC, kA}, .drums = Drums::kDrive, .bass = Bass::kDrive,
     .pads = Pads::kFull, .pad_volume = 46, .lead = kThemeCadence, .lead_volume = 50,
     .lead_sound = kInstBrightLead, .second = Second::kHarmony, .arp = Arp::kSixteenths,
     .fill = true},
    // Credits: the broken beat again, the melody an octave up; stabs go on.
    {.chords = {kBb, kC, kDm, kA}, .drums = Drums::kBreak, .bass = Bass::kDrive,
     .pads = Pads::kFull, .lead = kCredits, .lead_volume = 44, .second = Second::kEcho,
     .arp = Arp::kEighths, .fill = true},
    // Sphere: the half-time bridge, the lead gliding.
    {.chords = {kBb, kF, kGm, kA}, .drums = Drums::kHalf, .bass = Bass::kHold, .pads = Pads::kFull,
     .pad_volume = 40, .lead = kBridge, .lead_volume = 46, .second = Second::kEcho, .bells = true,
     .crash = true},
    // Tori: the finale.
    {.chords = {kDm, kBb, kGm, kA}, .drums = Drums::kDrive, .bass = Bass::kDrive,
     .pads = Pads::kFull, .pad_volume = 46, .lead = kFinale, .lead_volume = 50,
     .lead_sound = kInstBrightLead, .second = Second::kHarmony, .arp = Arp::kSixteenths,
     .crash = true, .fill = true},
    {.chords = {kBb, kA, kDm, kDm}, .drums = Drums::kGroove, .bass = Bass::kHold,
     .pads = Pads::kFull, .pad_volume = 46, .lead = kEnding, .lead_volume = 50,
     .lead_sound = kInstBrightLead, .second = Second::kHarmony, .crash = true},
};
// clang-format on

XmCell& at(XmPattern& pattern, int row, int channel) {
  return pattern.cells[static_cast<std::size_t>(row) * kSongChannels + channel];
}

std::uint8_t volume_byte(int volume) { return static_cast<std::uint8_t>(kXmVolumeSet + volume); }

// A note at a velocity of 0 to 64, scaled by the instrument's level in the mix.
void play(XmPattern& pattern, int row, int channel, Note n, std::uint8_t instrument, int velocity) {
  if (row < 0 || row >= kSongRows) return;
  XmCell& cell = at(pattern, row, channel);
  cell.note = n;
  cell.instrument = instrument;
  cell.volume = volume_byte((velocity * kInstLevel[instrument] + kXmMaxVolume / 2) / kXmMaxVolume);
}

void effect(XmPattern& pattern, int row, int channel, std::uint8_t number, std::uint8_t param) {
  if (row < 0 || row >= kSongRows) return;
  at(pattern, row, channel).effect = number;
  at(pattern, row, channel).param = param;
}

void key_off(XmPattern& pattern, int row, int channel) {
  if (row < 0 || row >= kSongRows) return;
  XmCell& cell = at(pattern, row, channel);
  cell = XmCell{};
  cell.note = kXmKeyOff;
}

Note transpose(Note n, int semitones) { return static_cast<Note>(n + semitones); }

const Chord& chord_at(const Section& section, int row) { return section.chords[row / kRowsPerBar]; }

void write_drums(XmPattern& p, Drums drums) {
  const Note c4 = note("C-4");
  for (int bar = 0; bar < kBars; ++bar) {
    const int base = bar * kRowsPerBar;
    switch (drums) {
      case Drums::kNone:
        break;
      case Drums::kPulse:
        play(p, base, kChanKick, c4, kInstKick, 44);
        for (int r = 2; r < kRowsPerBar; r += 4)
          play(p, base + r, kChanHats, c4, kInstClosedHat, 26);
        break;
      case Drums::kHalf:
        play(p, base, kChanKick, c4, kInstKick, 56);
        play(p, base + 10, kChanKick, c4, kInstKick, 44);
        play(p, base + 8, kChanSnare, c4, kInstSnare, 52);
        for (int r = 0; r < kRowsPerBar; r += 2)
          play(p, base + r, kChanHats, c4, kInstClosedHat, r % 4 == 2 ? 42 : 28);
        break;
      case Drums::kGroove:
      case Drums::kDrive:
      case Drums::kBuild:
        for (int r = 0; r < kRowsPerBar; r += 4) play(p, base + r, kChanKick, c4, kInstKick, 60);
        if (drums == Drums::kDrive && bar % 2 == 1)
          play(p, base + 14, kChanKick, c4, kInstKick, 40);
        play(p, base + 4, kChanSnare, c4, kInstSnare, 56);
        play(p, base + 12, kChanSnare, c4, kInstSnare, 56);
        for (int r = 2; r < kRowsPerBar; r += 4)
          play(p, base + r, kChanHats, c4, kInstClosedHat, 56);
        // Sixteenths between the eighths keep the top of the mix alive; the drive leans harder.
        if (drums != Drums::kBuild)
          for (int r = 1; r < kRowsPerBar; r += 2)
            play(p, base + r, kChanHats, c4, kInstClosedHat, drums == Drums::kDrive ? 28 : 26);
        if (bar % 2 == 1) play(p, base + 14, kChanHats, c4, kInstOpenHat, 34);
        break;
      case Drums::kBreak:
        // Broken: the kick skips ahead of the beat, the hats run in eighths with an open one
        // against the snare.
        for (int r : {0, 6, 10}) play(p, base + r, kChanKick, c4, kInstKick, r == 0 ? 60 : 50);
        play(p, base + 4, kChanSnare, c4, kInstSnare, 56);
        play(p, base + 12, kChanSnare, c4, kInstSnare, 56);
        if (bar % 2 == 1) play(p, base + 15, kChanSnare, c4, kInstSnare, 22);
        for (int r = 0; r < kRowsPerBar; r += 2)
          play(p, base + r, kChanHats, c4, r == 8 ? kInstOpenHat : kInstClosedHat,
               r % 4 == 0 ? 42 : 30);
        break;
    }
  }
  if (drums == Drums::kBuild) {
    // The snare closes in: eighths in the third bar, sixteenths swelling through the fourth, and
    // a breath on the last row before the drop.
    for (int r = 32; r < 48; r += 2) play(p, r, kChanSnare, c4, kInstSnare, 36 + (r - 32));
    for (int r = 48; r < 63; ++r) play(p, r, kChanSnare, c4, kInstSnare, 30 + 2 * (r - 48));
  }
}

void write_bass(XmPattern& p, const Section& s) {
  static constexpr int kEighths[8] = {0, 0, 12, 0, 0, 12, 0, 12};
  static constexpr int kDrive[8] = {0, 0, 12, 0, 0, 7, 12, 7};
  for (int bar = 0; bar < kBars; ++bar) {
    const int base = bar * kRowsPerBar;
    const Note root = note(s.chords[bar].bass);
    switch (s.bass) {
      case Bass::kNone:
        break;
      case Bass::kHold:
        play(p, base, kChanBass, root, kInstBass, 52);
        break;
      case Bass::kEighths:
      case Bass::kDrive:
        for (int i = 0; i < 8; ++i) {
          const int step = s.bass == Bass::kDrive ? kDrive[i] : kEighths[i];
          play(p, base + 2 * i, kChanBass, transpose(root, step), kInstBass, i % 2 == 0 ? 54 : 42);
        }
        break;
      case Bass::kPedal:
        for (int r = 0; r < kRowsPerBar; ++r)
          play(p, base + r, kChanBass, root, kInstBass, r % 4 == 0 ? 56 : 36 + bar * 3);
        break;
    }
  }
}

void write_pads(XmPattern& p, const Section& s) {
  constexpr SongChannel kPads[3] = {kChanPad1, kChanPad2, kChanPad3};
  if (s.pads == Pads::kNone) {
    for (SongChannel c : kPads) key_off(p, 0, c);
    return;
  }
  const std::uint8_t instrument = s.pads == Pads::kDark ? kInstDarkPad : kInstPad;
  for (int bar = 0; bar < kBars; ++bar) {
    if (bar > 0 && std::strcmp(s.chords[bar].bass, s.chords[bar - 1].bass) == 0) continue;
    for (int v = 0; v < 3; ++v) {
      play(p, bar * kRowsPerBar, kPads[v], note(s.chords[bar].pad[v]), instrument, s.pad_volume);
      // A note resets the channel to its sample's panning, so the spread is set on every note.
      effect(p, bar * kRowsPerBar, kPads[v], kXmSetPanning, kPadPanning[v]);
    }
  }
}

// A volume slide up on every fourth row, between the notes, through the last two bars.
void write_swell(XmPattern& p) {
  for (int r = kSongRows / 2 + 2; r < kSongRows; r += 4)
    for (SongChannel c : {kChanPad1, kChanPad2, kChanPad3})
      effect(p, r, c, kXmVolumeSlide, kSwellStep);
}

void write_arp(XmPattern& p, const Section& s) {
  for (int r = 0; r < kSongRows; ++r) {
    const Chord& c = chord_at(s, r);
    // The arpeggio runs through the triad on every tick; it must be given on each row.
    effect(p, r, kChanArp, kXmArpeggio, c.major ? kArpMajor : kArpMinor);
    if (s.arp == Arp::kEighths && r % 2 == 0) {
      play(p, r, kChanArp, transpose(note(c.bass), 36), kInstPluck, r % 4 == 0 ? 40 : 28);
    } else if (s.arp == Arp::kSixteenths) {
      // Sixteenths leaping between two octaves.
      play(p, r, kChanArp, transpose(note(c.bass), r % 2 == 0 ? 36 : 24), kInstPluck,
           r % 4 == 0 ? 38 : 24);
    }
  }
}

void write_bells(XmPattern& p, const Section& s) {
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& c = s.chords[bar];
    const int base = bar * kRowsPerBar;
    play(p, base, kChanAccent, transpose(note(c.pad[2]), 12), kInstBell, 40);
    play(p, base + 6, kChanAccent, transpose(note(c.pad[1]), 12), kInstBell, 30);
    play(p, base + 12, kChanAccent, transpose(note(c.pad[0]), 24), kInstBell, 24);
  }
}

// The harmony under a melody note: the nearest tone of the chord at least a minor third below,
// so the two voices never rub and never merge. A triad leaves no gap wider than a fourth, so one
// always lies within a fifth below.
Note harmony_below(Note n, const Chord& chord) {
  for (int distance = kHarmonyMinDistance; distance <= kHarmonyMaxDistance; ++distance) {
    const int pitch = (n - distance - kXmNoteC0) % 12;
    for (const char* tone : chord.pad)
      if ((note(tone) - kXmNoteC0) % 12 == pitch) return static_cast<Note>(n - distance);
  }
  throw std::invalid_argument("no chord tone under the melody");
}

// The lead, and on the second channel its echo a few rows later or its harmony a third below.
void write_lead(XmPattern& p, const Section& s) {
  int row = 0;
  const char* text = s.lead;
  while (*text != '\0') {
    while (*text == ' ') ++text;
    if (*text == '\0') break;
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr)
      throw std::invalid_argument(std::string("melody without length: ") + text);
    std::string name(text, colon);
    const int length = std::atoi(colon + 1);
    text = colon + 1;
    while (std::isdigit(static_cast<unsigned char>(*text))) ++text;
    if (length <= 0 || row + length > kSongRows)
      throw std::invalid_argument("melody does not fit its pattern: " + name);
    if (name == "-") {
      key_off(p, row, kChanLead);
      if (s.second == Second::kEcho) key_off(p, row + kEchoDelay, kChanEcho);
      if (s.second == Second::kHarmony) key_off(p, row, kChanEcho);
    } else {
      const bool glide = name[0] == '~';
      const Note n = note(glide ? name.c_str() + 1 : name.c_str());
      const std::uint8_t lead = s.lead_sound;
      play(p, row, kChanLead, n, lead, s.lead_volume);
      if (glide) {
        // Tone portamento: the note becomes the target the held pitch slides to.
        for (int r = row; r < row + length && r < row + 4; ++r)
          effect(p, r, kChanLead, kXmTonePorta, kGlide);
      } else if (length >= kVibratoMinLength) {
        for (int r = row + kVibratoAfter; r < row + length; ++r)
          effect(p, r, kChanLead, kXmVibrato, kLeadVibrato);
      }
      if (s.second == Second::kEcho) {
        play(p, row + kEchoDelay, kChanEcho, n, lead, s.lead_volume * 2 / 5);
        effect(p, row + kEchoDelay, kChanEcho, kXmSetPanning, kSecondPanning);
      } else if (s.second == Second::kHarmony) {
        play(p, row, kChanEcho, harmony_below(n, chord_at(s, row)), lead, s.lead_volume * 3 / 5);
        effect(p, row, kChanEcho, kXmSetPanning, kSecondPanning);
      }
    }
    row += length;
  }
  if (row != kSongRows) throw std::invalid_argument("melody shorter than its pattern");
}

void write_accents(XmPattern& p, const Section& s) {
  const Note c4 = note("C-4");
  for (int row : kSongAccentRows) {
    const Chord& c = chord_at(s, row);
    play(p, row, kChanAccent, transpose(note(c.bass), 24),
         c.major ? kInstStabMajor : kInstStabMinor, kAccentVelocity);
    // The arpeggio doubles the stab an octave up, as strong.
    play(p, row, kChanArp, transpose(note(c.bass), 36), kInstPluck, kAccentVelocity);
    // A drum just before the stab would blunt it: push it onto the stab instead.
    for (SongChannel drum : {kChanKick, kChanSnare, kChanHats}) {
      if (row > 0 && at(p, row - 1, drum).note != kXmNoteNone &&
          at(p, row, drum).note == kXmNoteNone) {
        at(p, row, drum) = at(p, row - 1, drum);
        at(p, row - 1, drum) = XmCell{};
      }
    }
    if (at(p, row, kChanKick).note == kXmNoteNone) play(p, row, kChanKick, c4, kInstKick, 52);
  }
  // Under the stabs a zap, an open hat, and a crash at the two that start a phrase; a crash on
  // every other one washes the top of the mix out.
  for (std::size_t i = 0; i < kSongAccentRows.size(); ++i) {
    const int row = kSongAccentRows[i];
    if (i % 2 == 1)
      play(p, row, kChanPerc, c4, kInstZap, 48);
    else if (i % 4 == 0)
      play(p, row, kChanPerc, c4, kInstCrash, 44);
    else
      play(p, row, kChanPerc, c4, kInstOpenHat, 48);
  }
}

void write_fill(XmPattern& p) {
  static constexpr const char* kToms[6] = {"A-4", "F-4", "D-4", "C-4", "A-3", "F-3"};
  static constexpr int kRows[6] = {56, 58, 60, 61, 62, 63};
  for (int i = 0; i < 6; ++i) play(p, kRows[i], kChanPerc, note(kToms[i]), kInstTom, 48 + i * 2);
}

// The last order: the tempo broadens bar by bar, and at row 32 the whole band strikes D minor.
// The struck chord dies by its own envelope while the held voices fade out under it, so the
// music has gone quiet a few rows before the presentation ends at row 50.
void write_ending(XmPattern& p) {
  const Note c4 = note("C-4");
  for (int bar = 0; bar < kBars; ++bar)
    effect(p, bar * kRowsPerBar, kChanKick, kXmSetSpeed,
           static_cast<std::uint8_t>(kFinaleBpm[bar]));
  for (int r = 33; r < kSongRows; ++r) {
    for (SongChannel c : {kChanKick, kChanSnare, kChanHats, kChanPerc, kChanBass}) {
      XmCell& cell = at(p, r, c);
      cell.note = kXmNoteNone;
      cell.instrument = 0;
      cell.volume = 0;
    }
  }
  play(p, 32, kChanKick, c4, kInstKick, 64);
  play(p, 32, kChanPerc, c4, kInstCrash, 56);
  play(p, 32, kChanAccent, note("D-4"), kInstStabMinor, 64);
  // The stab rings on its own channel; the bell answers it on the arpeggio's, silent here.
  play(p, 36, kChanArp, note("A-5"), kInstBell, 30);
  key_off(p, kEndingRelease, kChanBass);
  // The held voices thin out together over two beats and are released once they are silent.
  constexpr SongChannel kHeld[] = {kChanPad1, kChanPad2, kChanPad3, kChanLead, kChanEcho};
  for (SongChannel c : kHeld) {
    for (int r = kEndingFadeFrom; r < kEndingSilent; ++r) {
      at(p, r, c).note = kXmNoteNone;
      at(p, r, c).instrument = 0;
      at(p, r, c).volume = kEndingFade;
    }
    key_off(p, kEndingSilent, c);
  }
}

XmPattern compose_pattern(int order) {
  const Section& s = kSections[order];
  XmPattern p;
  p.rows = kSongRows;
  p.cells.assign(static_cast<std::size_t>(kSongRows) * kSongChannels, XmCell{});
  write_drums(p, s.drums);
  write_bass(p, s);
  write_pads(p, s);
  if (s.lead != nullptr)
    write_lead(p, s);
  else
    for (SongChannel c : {kChanLead, kChanEcho}) key_off(p, 0, c);
  if (s.arp != Arp::kNone) write_arp(p, s);
  if (s.swell) write_swell(p);
  if (s.bells) write_bells(p, s);
  if (s.riser) play(p, 48, kChanPerc, note("C-4"), kInstRiser, 48);
  if (s.fill) write_fill(p);
  if (s.crash) play(p, 0, kChanPerc, note("C-4"), kInstCrash, 48);
  if (order >= kSongFirstAccentOrder && order <= kSongLastAccentOrder) write_accents(p, s);
  if (order == 0) {
    effect(p, 0, kChanKick, kXmSetSpeed, kSongBpm);
    effect(p, 0, kChanSnare, kXmSetSpeed, kSongSpeed);
  }
  if (order == kSongOrders - 2) effect(p, 48, kChanKick, kXmSetSpeed, kLastBarBpm);
  if (order == kSongOrders - 1) write_ending(p);
  return p;
}

}  // namespace

XmSong song_compose() {
  XmSong song;
  song.name = "shadow";
  // Players mimic the quirks of the tracker named here; both of our readers know this one.
  song.tracker = "FastTracker v2.00";
  song.channels = kSongChannels;
  song.speed = kSongSpeed;
  song.bpm = kSongBpm;
  for (int order = 0; order < kSongOrders; ++order) {
    song.orders.push_back(static_cast<std::uint8_t>(order));
    song.patterns.push_back(compose_pattern(order));
  }
  song.instruments = song_kit();
  effect(song.patterns.front(), 0, kChanHats, kXmGlobalVolume, kGlobalVolume);
  return song;
}
