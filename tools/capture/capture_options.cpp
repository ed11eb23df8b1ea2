/*
 * Turns the command line into one CaptureOptions and converts music times into frame and sample
 * indices. The argument loop pairs a flag with the value after it and hands times, numbers and
 * keys to small parsers that return nothing for text they do not accept, so the first bad value
 * ends the parse with a reason and the usage. Times become whole microseconds and stay integers in
 * the conversions, so no floating-point rounding can shift a frame.
 */
#include "tools/capture/capture_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

const char* const kCaptureUsage =
    "usage: dimsk-capture [--fps N] [--video FILE.mp4] [--frames DIR] [--wav FILE]\n"
    "                     [--at SECONDS[,SECONDS...] --out DIR] [--keys SECONDS:KEY,...]\n"
    "                     [--bpp 32|24|16|none] [--until SECONDS] [--log FILE] [--digest FILE]\n"
    "Renders the presentation from auto and shadow.xm in the current directory, each frame one\n"
    "1/fps step of the music. KEY is esc or s. --bpp none offers no usable display mode.\n";

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr int kDecimalsMax = 6;
constexpr std::int64_t kSecondsMax = 100'000;  // far beyond any song; keeps the arithmetic small

// An empty text gives no parts and a trailing separator adds none: "1,2," gives 1 and 2. An empty
// part in the middle, as in "1,,2", is kept, and the time parser then refuses it.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

// Nine digits at most, so the largest value, 999,999,999, fits an int and atoi cannot overflow.
// Signs and spaces fail the digit test.
std::optional<int> int_parse(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::atoi(text.c_str());
}

std::optional<std::uint8_t> key_parse(const std::string& name) {
  if (name == "esc") return std::uint8_t{27};
  if (name == "s") return std::uint8_t{'s'};
  return std::nullopt;
}

}  // namespace

std::optional<MusicTime> music_time_parse(const std::string& text) {
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  const auto digits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A dot needs digits on both sides: ".5" fails here, "12." in the next test.
  if (whole.empty() || whole.size() > 6 || !digits(whole)) return std::nullopt;
  if (dot != std::string::npos &&
      (fraction.empty() || fraction.size() > kDecimalsMax || !digits(fraction)))
    return std::nullopt;
  std::int64_t seconds = std::atoll(whole.c_str());
  if (seconds > kSecondsMax) return std::nullopt;
  std::int64_t micros = 0;
  std::int64_t scale = kMicrosPerSecond;
  // For "12.5" the scale drops to 100,000 at the first digit, so the 5 adds 500,000 and the result
  // is 12,500,000 microseconds.
  for (char c : fraction) {
    scale /= 10;
    micros += (c - '0') * scale;
  }
  return MusicTime{seconds * kMicrosPerSecond + micros, text};
}

// Adding half the divisor turns truncation into rounding: 0.033333 s at 60 fps is 1,999,980, which
// becomes 2,499,980 and gives frame 2, where frame_shown_at gives 1. This holds for times that are
// not negative, as music_time_parse ensures.
std::int64_t frame_nearest(const MusicTime& at, int fps) {
  return (at.microseconds * fps + kMicrosPerSecond / 2) / kMicrosPerSecond;
}

std::int64_t frame_shown_at(const MusicTime& at, int fps) {
  return at.microseconds * fps / kMicrosPerSecond;
}

// Each start is computed from k alone, multiplying before dividing, so rounding does not build up:
// at 44,100 Hz and 1000 fps frame 1 begins at sample 44 and frame 10 at 441, not 440. fps must not
// be 0, nor k negative.
std::uint64_t frame_first_sample(std::int64_t k, int rate, int fps) {
  return static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(rate) /
         static_cast<std::uint64_t>(fps);
}

std::optional<CaptureOptions> capture_options_parse(int argc, const char* const* argv,
                                                    std::string& error) {
  CaptureOptions options;
  const auto fail = [&error](const std::string& why) {
    error = "dimsk-capture: " + why + "\n" + kCaptureUsage;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      error = kCaptureUsage;
      options.help = true;
      return options;
    }
    // Every option but --help takes a value; a flag not among them is named as unknown, value
    // or not.
    static const char* const kValued[] = {"--fps", "--video", "--frames", "--out",   "--wav",
                                          "--at",  "--keys",  "--until",  "--log",   "--bpp",
                                          "--digest"};
    if (std::find(std::begin(kValued), std::end(kValued), flag) == std::end(kValued))
      return fail("unknown option " + flag);
    if (i + 1 >= argc) return fail("missing value after " + flag);
    const std::string value = argv[++i];
    if (flag == "--fps") {
      const auto fps = int_parse(value);
      if (!fps || *fps < 1 || *fps > kCaptureFpsMax) return fail("--fps wants 1 to 1000");
      options.fps = *fps;
    } else if (flag == "--video") {
      options.video = value;
    } else if (flag == "--frames") {
      options.frames_dir = value;
    } else if (flag == "--out") {
      options.out_dir = value;
    } else if (flag == "--wav") {
      options.wav = value;
    } else if (flag == "--at") {
      for (const std::string& part : split(value, ',')) {
        const auto at = music_time_parse(part);
        if (!at) return fail("bad time in --at: '" + part + "'");
        options.at.push_back(*at);
      }
    } else if (flag == "--keys") {
      for (const std::string& part : split(value, ',')) {
        const std::size_t colon = part.find(':');
        const auto at = music_time_parse(part.substr(0, colon));
        // Without a colon the time above is parsed from the whole part, so for "12" it is the
        // missing key that refuses it.
        const auto key =
            colon == std::string::npos ? std::nullopt : key_parse(part.substr(colon + 1));
        if (!at || !key)
          return fail("bad key in --keys: '" + part + "' (SECONDS:esc or SECONDS:s)");
        options.keys.push_back({*at, *key});
      }
    } else if (flag == "--until") {
      options.until = music_time_parse(value);
      if (!options.until) return fail("bad time in --until: '" + value + "'");
    } else if (flag == "--log") {
      options.log = value;
    } else if (flag == "--digest") {
      options.digest = value;
    } else if (flag == "--bpp" && value == "none") {
      options.bpp = kBppNone;
    } else if (flag == "--bpp") {
      // 0 is refused here, so the default of every depth comes only from leaving the option out.
      const auto bpp = int_parse(value);
      if (!bpp || (*bpp != 32 && *bpp != 24 && *bpp != 16))
        return fail("--bpp wants 32, 24, 16 or none");
      options.bpp = *bpp;
    } else {
      return fail("unknown option " + flag);
    }
  }
  if (options.at.empty() != options.out_dir.empty()) return fail("--at and --out go together");
  // The sort is stable, so keys given for the same microsecond keep their command-line order.
  std::stable_sort(options.keys.begin(), options.keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) {
                     return a.at.microseconds < b.at.microseconds;
                   });
  return options;
}
