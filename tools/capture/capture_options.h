// The command line of dimsk-capture: what to render, at which frame rate, where to write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A music time as written on the command line, kept exactly: whole microseconds and the text.
struct MusicTime {
  std::int64_t microseconds = 0;
  std::string text;
};

struct ScriptedKey {
  MusicTime at;
  std::uint8_t key = 0;
};

struct CaptureOptions {
  int fps = 60;
  std::string video;          // FILE.mp4, empty: none
  std::string frames_dir;     // a PNG per frame, empty: none
  std::vector<MusicTime> at;  // with out_dir: only the frames shown at these times
  std::string out_dir;
  std::vector<ScriptedKey> keys;   // sorted by time
  int bpp = 0;                     // 0: the adapter offers every depth; kBppNone: none of them
  std::string wav;                 // the sound alone, empty: none
  std::optional<MusicTime> until;  // stop at this music time; none: the presentation's end
  std::string log;                 // a line per presented frame: music time, order, row, scene
  std::string digest;              // a hash per presented frame and of the sound, empty: none
  bool help = false;               // only print the usage
};

inline constexpr int kCaptureFpsMax = 1000;
inline constexpr int kBppNone = -1;  // an adapter without a 640 x 480 true-colour mode

// Parses argv; on an error writes the reason and the usage to `error` and returns nothing. For
// --help the usage is in `error` and the options say help.
std::optional<CaptureOptions> capture_options_parse(int argc, const char* const* argv,
                                                    std::string& error);

// "12", "12.5", "0.125": at most six decimals, not negative.
std::optional<MusicTime> music_time_parse(const std::string& text);

// Index of the frame composed nearest to music time `at` (frame k at k / fps; halfway rounds up),
// so a time printed with fewer decimals than a frame needs still names its frame.
std::int64_t frame_nearest(const MusicTime& at, int fps);
// Index of the frame on the display at music time `at` when frame k is composed at k / fps.
std::int64_t frame_shown_at(const MusicTime& at, int fps);

// The sound sample at which frame k begins: k / fps seconds at `rate` samples a second, rounded
// down to a whole sample. Every host that composes offline steps the music by these.
std::uint64_t frame_first_sample(std::int64_t k, int rate, int fps);

extern const char* const kCaptureUsage;
