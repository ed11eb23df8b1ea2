/*
 * Reads the command line in one pass from left to right, writing each value into the options as it
 * is met. Help, version and the first error end the pass at once, so the options may then be
 * partly filled. Pairs that exclude each other are checked only after the loop, which makes their
 * order irrelevant; a repeated option keeps its last value.
 */
#include "driver/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

const char* const kDemoVersion = "dimsk 1.0\n";

const char* const kDemoUsage =
    "usage: dimsk [--scene N | --start SECONDS] [--fullscreen] [--scale N|fit] [--max-fps N]\n"
    "             [--mute | --device NAME] [--help] [--version]\n"
    "Plays the demo from auto and shadow.xm in the current directory (make run: build/data).\n"
    "  --scene N        start where scene N (1 to 9) begins in the music\n"
    "  --start SECONDS  start at the beginning of the music's order playing at that time\n"
    "  --fullscreen     open fullscreen (F11 toggles)\n"
    "  --scale N        window of N x 640 x 480; without it the largest whole multiple that\n"
    "                   fits the screen; fit: scale to any window size, not only whole multiples\n"
    "  --max-fps N      sleep between frames to show at most N a second (default: uncapped)\n"
    "  --mute           no sound; the music still sets the pace\n"
    "  --device NAME    play on the named sound output\n"
    "Keys: Escape next scene, s screenshot (dezazaN.tga), Space or p pause, F11 fullscreen.\n"
    "Quit: close the window, press Ctrl+C, or press Escape in the last scene.\n";

const char* const kDemoKeysLine =
    "keys: Escape next scene, s screenshot, Space or p pause, F11 fullscreen; "
    "close the window or press Ctrl+C to quit\n";

namespace {

// The error texts of --scale and --max-fps spell these limits out, so they must change together.
constexpr int kScaleMax = 16;
constexpr int kFpsMax = 1000;
constexpr double kStartSecondsMax = 100'000.0;  // far past any song; the kit checks the real end

// Digits only, so signs and spaces fail. Nine digits at most (999999999) keep atoi within an int.
// The range is tested after the store: "12" for --scene returns false but leaves 12 in `value`.
bool whole_number(const std::string& text, int low, int high, int& value) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = std::atoi(text.c_str());
  return value >= low && value <= high;
}

// The filter keeps signs, exponents, hex and "nan" away from strtod. What it lets through can
// still be malformed: "1.2.3" stops at the second point and "." converts nothing, so both leave
// `end` short of the terminator.
bool seconds_number(const std::string& text, int& milliseconds) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
      }))
    return false;
  errno = 0;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds > kStartSecondsMax)
    return false;
  // The cap keeps the product at 100,000,000 or less, which fits an int. Fractions of a
  // millisecond are cut off: 95.5 gives 95500, 0.0019 gives 1.
  milliseconds = static_cast<int>(seconds * 1000.0);
  return true;
}

}  // namespace

OptionsVerdict demo_options_parse(int argc, const char* const* argv, DemoOptions& options,
                                  std::string& message) {
  const auto fail = [&message](const std::string& why) {
    message = "dimsk: " + why + " (dimsk --help lists the options)\n";
    return OptionsVerdict::kError;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") return OptionsVerdict::kHelp;
    if (flag == "--version") return OptionsVerdict::kVersion;
    if (flag == "--fullscreen") {
      options.window.fullscreen = true;
      continue;
    }
    if (flag == "--mute") {
      options.mute = true;
      continue;
    }
    const bool takes_value = flag == "--scene" || flag == "--start" || flag == "--scale" ||
                             flag == "--max-fps" || flag == "--device";
    if (!takes_value) return fail("unknown option " + flag);
    if (i + 1 >= argc) return fail("missing value after " + flag);
    // Whatever follows is taken as the value, even if it looks like an option: "--device --mute"
    // names an output "--mute" and does not mute.
    const std::string value = argv[++i];
    if (flag == "--scene") {
      if (!whole_number(value, 1, 9, options.scene)) return fail("--scene wants 1 to 9");
    } else if (flag == "--start") {
      if (!seconds_number(value, options.start_ms))
        return fail("--start wants a music time in seconds, such as 95 or 95.5");
    } else if (flag == "--scale") {
      if (value == "fit") {
        options.window.scale = kScaleFit;
      } else if (!whole_number(value, 1, kScaleMax, options.window.scale)) {
        return fail("--scale wants a whole number from 1 to 16, or fit");
      }
    } else if (flag == "--max-fps") {
      if (!whole_number(value, 1, kFpsMax, options.max_fps))
        return fail("--max-fps wants 1 to 1000");
    } else {
      // An empty name would read as no --device at all in the check against --mute below.
      if (value.empty()) return fail("--device wants the name of a sound output");
      options.device = value;
    }
  }
  // -1 marks an absent --start, so "--start 0" counts as given and conflicts with --scene too.
  if (options.scene != 0 && options.start_ms >= 0) return fail("give --scene or --start, not both");
  if (options.mute && !options.device.empty()) return fail("give --mute or --device, not both");
  return OptionsVerdict::kRun;
}
