// The instruments of the module: each one synthesized here, with its loop and volume envelope.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assets/xm_writer.h"

// Instrument numbers as pattern cells name them (1-based, in the order of song_kit()).
enum SongInstrument : std::uint8_t {
  kInstKick = 1,
  kInstSnare,
  kInstClosedHat,
  kInstOpenHat,
  kInstCrash,
  kInstTom,
  kInstZap,
  kInstRiser,
  kInstBass,
  kInstPad,
  kInstDarkPad,
  kInstLead,
  kInstPluck,
  kInstBell,
  kInstStabMinor,
  kInstStabMajor,
  kInstBrightLead,
  kInstCount = kInstBrightLead,
};

// Each instrument's level in the mix (0 to 64), indexed by SongInstrument. It is the sample's
// default volume, and patterns scale their note velocities by it, since a cell's volume replaces
// the sample's.
inline constexpr std::array<std::uint8_t, kInstCount + 1> kInstLevel = {
    0,
    54,  // kick
    60,  // snare
    64,  // closed hat
    54,  // open hat
    48,  // crash
    60,  // tom
    44,  // zap
    48,  // riser
    50,  // bass
    52,  // pad
    60,  // dark pad
    60,  // lead
    44,  // pluck
    52,  // bell
    64,  // stab minor
    64,  // stab major
    48,  // bright lead
};

// Every instrument, in the order of SongInstrument.
std::vector<XmInstrument> song_kit();
