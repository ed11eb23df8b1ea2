// The composition of the demo's module: form, tempo, and the notes of every pattern.
//
// Eighteen orders of 64 rows, one pattern each, four bars of 4/4 an order at four rows a beat.
// Sections change where the pictures change (orders 6, 8, 9, 10, 11, 14, 15, 16, 17); orders 11
// to 14 strike a chord stab on every row at which a caption fades in; the last order slows down
// and ends on a chord struck at row 32 that has died away before row 50, where the presentation
// ends.
#pragma once

#include <array>
#include <cstdint>

#include "tools/assets/xm_writer.h"

inline constexpr int kSongChannels = 12;
inline constexpr int kSongOrders = 18;
inline constexpr int kSongRows = 64;
inline constexpr int kSongSpeed = 6;
inline constexpr int kSongBpm = 90;

// Channels of the arrangement.
enum SongChannel : int {
  kChanKick = 0,  // also carries the tempo changes
  kChanSnare,
  kChanHats,
  kChanPerc,  // toms, crash, risers
  kChanBass,
  kChanPad1,
  kChanPad2,
  kChanPad3,
  kChanLead,
  kChanEcho,  // the lead again, later and softer, panned away
  kChanArp,
  kChanAccent,  // bells, and the stabs on the caption rows
};

// Orders whose caption rows carry a stab, and those rows: the first rows at which
// row + row / 16 reaches 0, 8, 16, 22, 32, 40, 48 and 54.
inline constexpr int kSongFirstAccentOrder = 11;
inline constexpr int kSongLastAccentOrder = 14;
inline constexpr std::array<int, 8> kSongAccentRows = {0, 8, 16, 21, 31, 38, 46, 51};

XmSong song_compose();
