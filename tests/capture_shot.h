// A display picture written by the capture tool (640 x 480 PNG, the frame 40 lines down), read
// back with the frame's rows and in Pixel32, for tests that check frames at exact music times.
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/types.h"
#include "driver/pictures.h"

inline constexpr int kShownWidth = 640;
inline constexpr int kShownHeight = 480;
inline constexpr int kBandLines = 40;  // display lines above and below the frame

struct Shot {
  std::vector<std::uint8_t> rgb;
  Pixel32 frame_pixel(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y + kBandLines) * kShownWidth + x) * 3;
    return pixel_rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
  }
};

inline bool read_shot(const std::filesystem::path& path, Shot& shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  if (image.width != kShownWidth || image.height != kShownHeight) return false;
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) != 0;
}

inline bool read_shot_at(const std::filesystem::path& out, const std::string& at, Shot& shot) {
  return read_shot(out / ("at-" + at + ".png"), shot);
}

#ifdef DIMSK_CAPTURE_BIN
// Runs the capture tool from the data directory with scripted keys (--keys), writing the frames
// the display shows at the music times, as written, into `out` (made and removed by the caller)
// and stopping at `until`; `extra` flags are passed on. True when the tool succeeded.
inline bool capture_run(const std::filesystem::path& data, const std::filesystem::path& out,
                        const std::string& keys, const std::vector<std::string>& times,
                        const std::string& until, const std::string& extra = "") {
  std::string at;
  for (const std::string& t : times) at += (at.empty() ? "" : ",") + t;
  const std::string command = "cd '" + data.string() + "' && '" DIMSK_CAPTURE_BIN "' --keys " +
                              keys + " --at " + at + " --out '" + out.string() + "' --until " +
                              until + " " + extra + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// One capture of the generated data, taken once for a test suite, with the pictures of the run
// read from the same library to compare against.
struct CapturedFrames {
  std::unique_ptr<Pictures> pictures;  // null when there is no data library
  bool captured = false;
  std::map<std::string, Shot> shots;  // by music time as written
};

// Takes the frames at `times` into a fresh folder named after `name`, with the capture's frame
// log in its file "log" there; `read_log` may read that file before the folder is removed.
inline void captured_frames_take(
    CapturedFrames& frames, const std::string& name, const std::string& keys,
    const std::vector<std::string>& times, const std::string& until,
    const std::function<void(const std::filesystem::path& log)>& read_log = nullptr) {
  namespace fs = std::filesystem;
  const fs::path data = DIMSK_DATA_DIR;
  if (!fs::exists(data / kLibraryFileName)) return;
  frames.pictures = std::make_unique<Pictures>();
  pictures_allocate(*frames.pictures, (data / kLibraryFileName).c_str());
  pictures_read(*frames.pictures);

  const fs::path out = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  fs::create_directories(out);
  frames.captured =
      capture_run(data, out, keys, times, until, "--log '" + (out / "log").string() + "'");
  if (read_log) read_log(out / "log");
  for (const std::string& t : times) {
    Shot shot;
    if (read_shot_at(out, t, shot)) frames.shots[t] = shot;
  }
  fs::remove_all(out);
}
#endif
