// The instruments of the module: each one synthesized here, with its loop and volume envelope.
#pragma once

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
  kInstCount = kInstStabMajor,
};

// Every instrument, in the order of SongInstrument.
std::vector<XmInstrument> song_kit();
