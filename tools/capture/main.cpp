// dimsk-capture: renders the presentation headless with the demo's own driver, on a memory
// display, a scripted console and the music kit's offline device. Every presented frame advances
// the music by exactly 1/fps, so pictures and sound are in step by construction, and two runs
// with the same options give the same frames and the same sound.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/stop_signal.h"
#include "driver/demo.h"
#include "driver/scenes.h"
#include "driver/startup.h"
#include "platform/display.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/digest.h"
#include "tools/capture/ffmpeg_out.h"
#include "tools/capture/frame_rgb.h"
#include "tools/capture/png_out.h"
#include "tools/capture/wav_out.h"

namespace {

constexpr int kShownWidth = 640;
constexpr int kShownHeight = 480;
constexpr std::size_t kShownPixels = static_cast<std::size_t>(kShownWidth) * kShownHeight;
constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr double kProgressPeriod = 0.25;  // seconds of wall time between progress lines
constexpr std::size_t kProgressCells = 30;

struct Capture {
  CaptureOptions options;
  int rate = 0;                  // sound samples per second
  std::int64_t frame = 0;        // frames presented so far
  std::int64_t last_frame = -1;  // the last frame anything wants; -1: the presentation's end
  std::size_t next_key = 0;
  std::vector<Pixel32> shown = std::vector<Pixel32>(kShownPixels);
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(kShownPixels * 3);
  std::vector<std::int16_t> sound;
  WavOut wav;
  std::string wav_path;  // the --wav file, or a temporary one beside the video
  bool wav_temporary = false;
  ProgramPipe encoder;
  std::string pictures_path;  // the video's pictures before the sound is added
  std::string progress_path;  // where the encoder says how far it has come
  std::FILE* log = nullptr;
  DigestOut digest;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_progress{};
  std::string failure;  // the first thing that went wrong
  int scene = 0;        // the scene of the last frame, for the progress line
  double music_seconds = 0;  // the music's length, for the progress bar of a whole run
};

// Frame k begins at this sound sample: k / fps seconds, rounded down to a whole sample.
std::uint64_t frame_first_sample(const Capture& c, std::int64_t k) {
  return ::frame_first_sample(k, c.rate, c.options.fps);
}

double frame_seconds(const Capture& c, std::int64_t k) {
  return static_cast<double>(k) / c.options.fps;
}

// Keeps the first failure, which is the one reported; false, for the caller to return.
bool fail(Capture& c, const std::string& why) {
  if (c.failure.empty()) c.failure = why;
  return false;
}

// Keys are pressed at their music time and taken by the first frame composed at or after it.
void push_due_keys(Capture& c, Console& console) {
  while (c.next_key < c.options.keys.size() &&
         c.options.keys[c.next_key].at.microseconds * c.options.fps <= c.frame * kMicrosPerSecond) {
    const char key = static_cast<char>(c.options.keys[c.next_key].key);
    console_push_keys(console, std::string_view(&key, 1));
    ++c.next_key;
  }
}

void write_png(Capture& c, const std::filesystem::path& path) {
  if (!png_write_rgb(path.string(), c.rgb, kShownWidth, kShownHeight))
    fail(c, "cannot write " + path.string());
}

// How far the capture has come: through the frames wanted, or else through the music composed.
// While a video is made the bar is the encoder's frames, which trail the composed ones by its
// queue. The presentation ends a little before the music does, and the final line fills the bar.
double progress_done(const Capture& c, std::int64_t encoded) {
  const std::int64_t done = c.encoder.pid >= 0 ? std::max<std::int64_t>(encoded, 0) : c.frame;
  if (c.last_frame > 0) return std::min(1.0, static_cast<double>(done) / c.last_frame);
  if (c.music_seconds <= 0) return 0.0;
  return std::min(1.0, frame_seconds(c, done) / c.music_seconds);
}

void progress(Capture& c, const Demo& demo, bool final) {
  if (demo.scene != 0) c.scene = demo.scene;
  const auto now = std::chrono::steady_clock::now();
  if (!final && std::chrono::duration<double>(now - c.last_progress).count() < kProgressPeriod)
    return;
  c.last_progress = now;
  const double wall = std::chrono::duration<double>(now - c.started).count();
  const double rate = wall > 0 ? static_cast<double>(c.frame) / wall : 0.0;
  const std::int64_t encoded =
      c.progress_path.empty() ? -1 : ffmpeg_frames_encoded(c.progress_path);
  std::string bar(kProgressCells, '.');
  const auto filled =
      static_cast<std::size_t>((final ? 1.0 : progress_done(c, encoded)) * kProgressCells);
  bar.replace(0, filled, filled, '#');
  char encoder[32] = "";
  if (!c.progress_path.empty())
    std::snprintf(encoder, sizeof encoder, "  encoded %6lld",
                  static_cast<long long>(std::max<std::int64_t>(encoded, 0)));
  std::fprintf(stderr, "\r[%s] music %7.2f s  scene %d/%d  frame %6lld%s  %6.1f frames/s%s",
               bar.c_str(), frame_seconds(c, c.frame), c.scene, kSceneCount,
               static_cast<long long>(c.frame), encoder, rate, final ? "\n" : "");
  std::fflush(stderr);
}

bool capture_open(Capture& c, const Demo& demo) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const std::string& dir : {c.options.frames_dir, c.options.out_dir}) {
    if (!dir.empty()) fs::create_directories(dir, error);
    if (error) return fail(c, "cannot create " + dir + ": " + error.message());
  }
  if (!c.options.wav.empty()) {
    c.wav_path = c.options.wav;
  } else if (!c.options.video.empty()) {
    c.wav_path = c.options.video + ".sound.wav";
    c.wav_temporary = true;
  }
  if (c.wav_temporary) stop_signal_remove_file(c.wav_path);
  if (!c.wav_path.empty() && !wav_open(c.wav, c.wav_path, c.rate))
    return fail(c, "cannot write " + c.wav_path);
  if (!c.options.video.empty()) {
    c.pictures_path = c.options.video + ".pictures.mp4";
    c.progress_path = c.options.video + ".progress";
    stop_signal_remove_file(c.pictures_path);
    stop_signal_remove_file(c.progress_path);
    if (!program_start(c.encoder,
                       ffmpeg_encode_arguments(kShownWidth, kShownHeight, c.options.fps,
                                               c.pictures_path, c.progress_path),
                       true))
      return fail(c, "cannot start ffmpeg");
  }
  if (!c.options.log.empty()) {
    c.log = std::fopen(c.options.log.c_str(), "w");
    if (!c.log) return fail(c, "cannot write " + c.options.log);
  }
  if (!c.options.digest.empty() && !digest_open(c.digest, c.options.digest))
    return fail(c, "cannot write " + c.options.digest);
  // --until stops the capture there. With nothing but single moments wanted, the last of them
  // stops it too: whichever comes first.
  const bool only_moments = !c.options.at.empty() && c.options.video.empty() &&
                            c.options.frames_dir.empty() && c.options.wav.empty() &&
                            c.options.log.empty() && c.options.digest.empty();
  if (only_moments) {
    for (const MusicTime& at : c.options.at)
      c.last_frame = std::max(c.last_frame, frame_nearest(at, c.options.fps));
  }
  if (c.options.until) {
    const std::int64_t until = frame_shown_at(*c.options.until, c.options.fps);
    for (const MusicTime& at : c.options.at) {
      if (frame_nearest(at, c.options.fps) > until)
        return fail(c, "--at " + at.text + " is past --until " + c.options.until->text);
    }
    c.last_frame = c.last_frame < 0 ? until : std::min(c.last_frame, until);
  }
  progress(c, demo, false);
  return true;
}

// Whether this frame goes into a PNG file or the video, and so is wanted in RGB.
bool frame_wanted_in_rgb(const Capture& c) {
  if (!c.options.frames_dir.empty() || c.encoder.pid >= 0) return true;
  for (const MusicTime& at : c.options.at) {
    if (frame_nearest(at, c.options.fps) == c.frame) return true;
  }
  return false;
}

// After present_frame: takes the picture on the display when anything wants it (a PNG file, the
// video, the digest), then plays this frame's 1/fps of music.
bool capture_frame(Capture& c, Machine& machine, const Demo& demo) {
  const bool rgb = frame_wanted_in_rgb(c);
  if ((rgb || c.digest.file) && !display_read_picture(machine, c.shown))
    fail(c, "the display shows no picture");
  if (rgb) frame_to_rgb(c.shown, c.rgb);
  namespace fs = std::filesystem;
  if (!c.options.frames_dir.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(c.frame));
    write_png(c, fs::path(c.options.frames_dir) / name);
  }
  for (const MusicTime& at : c.options.at) {
    if (frame_nearest(at, c.options.fps) == c.frame)
      write_png(c, fs::path(c.options.out_dir) / ("at-" + at.text + ".png"));
  }
  if (c.encoder.pid >= 0 && !program_write(c.encoder, c.rgb))
    fail(c, "ffmpeg stopped taking frames");
  if (c.log) {
    std::fprintf(c.log, "%lld %.6f %d %d %d\n", static_cast<long long>(c.frame),
                 frame_seconds(c, c.frame), demo.clock.order, demo.clock.sync_row, demo.scene);
  }
  if (c.digest.file &&
      !digest_frame(c.digest, c.frame, frame_seconds(c, c.frame), demo.scene, c.shown))
    fail(c, "cannot write " + c.options.digest);

  const std::uint64_t samples = frame_first_sample(c, c.frame + 1) - frame_first_sample(c, c.frame);
  c.sound.assign(samples * 2, 0);
  music_offline_render(c.sound);
  if (c.wav.file && !wav_append(c.wav, c.sound)) fail(c, "cannot write " + c.wav_path);
  if (c.digest.file) digest_sound(c.digest, c.sound);

  ++c.frame;
  // The music plays on from its start after its end; a presentation that has not ended by then
  // (a song too short for the timeline) would be captured for ever.
  if (!c.options.until && c.music_seconds > 0 && frame_seconds(c, c.frame) >= c.music_seconds) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "the music loops back to its start at %.2f s, before the presentation has "
                  "ended; --until SECONDS captures up to a time of its own",
                  c.music_seconds);
    fail(c, line);
  }
  const auto hundredths = frame_first_sample(c, c.frame) * 100 / static_cast<std::uint64_t>(c.rate);
  clock_drive(machine.clock, static_cast<std::int32_t>(hundredths));
  push_due_keys(c, machine.console);
  progress(c, demo, false);
  return c.failure.empty() && (c.last_frame < 0 || c.frame <= c.last_frame);
}

void capture_close(Capture& c, const Demo& demo) {
  const bool encoding = c.encoder.pid >= 0;
  progress(c, demo, !encoding);
  for (const MusicTime& at : c.options.at) {
    if (frame_nearest(at, c.options.fps) >= c.frame)
      fail(c, "the presentation ended before " + at.text + " s");
  }
  if (c.log && std::fclose(c.log) != 0) fail(c, "cannot write " + c.options.log);
  if (c.digest.file && !digest_close(c.digest)) fail(c, "cannot write " + c.options.digest);
  if (c.wav.file && !wav_close(c.wav)) fail(c, "cannot write " + c.wav_path);
  if (encoding) {
    // The encoder still holds the last frames; its own count ends the progress line.
    std::fputs("\nfinishing the video (ffmpeg)\n", stderr);
    const bool encoded = program_finish(c.encoder);
    progress(c, demo, true);
    if (!encoded) fail(c, "ffmpeg could not encode the frames");
  }
  std::error_code ignored;
  if (!c.options.video.empty() && c.failure.empty()) {
    ProgramPipe mux;
    stop_signal_remove_file(c.options.video);
    if (!program_start(mux, ffmpeg_mux_arguments(c.pictures_path, c.wav_path, c.options.video),
                       false) ||
        !program_finish(mux)) {
      fail(c, "ffmpeg could not add the sound to " + c.options.video);
      std::filesystem::remove(c.options.video, ignored);
    }
    stop_signal_forget_file(c.options.video);
  }
  if (!c.pictures_path.empty()) std::filesystem::remove(c.pictures_path, ignored);
  if (!c.progress_path.empty()) std::filesystem::remove(c.progress_path, ignored);
  if (c.wav_temporary) std::filesystem::remove(c.wav_path, ignored);
  stop_signal_forget_file(c.pictures_path);
  stop_signal_forget_file(c.progress_path);
  stop_signal_forget_file(c.wav_path);
}

// What the capture wrote, one line each, so the user finds it.
void say_outputs(const Capture& c) {
  const CaptureOptions& o = c.options;
  const std::string written[] = {o.video, c.wav_temporary ? "" : o.wav, o.frames_dir, o.out_dir,
                                 o.log, o.digest};
  for (const std::string& path : written) {
    if (path.empty()) continue;
    std::error_code ignored;
    std::fprintf(stderr, "wrote %s\n", std::filesystem::absolute(path, ignored).string().c_str());
  }
}

// The memory display, its adapter offering the depths asked for.
std::unique_ptr<Machine> capture_machine(int bpp) {
  if (bpp != kBppNone) return machine_create_memory(bpp);
  BiosConfig config;
  for (const BiosMode& mode : bios_usual_modes()) {
    const bool true_colour = mode.bits == 16 || mode.bits == 24 || mode.bits == 32;
    if (!(mode.width == kShownWidth && mode.height == kShownHeight && true_colour))
      config.modes.push_back(mode);
  }
  return machine_create(DisplayKind::kMemory, config);
}

}  // namespace

int main(int argc, char** argv) {
  stop_signals_install();
  std::string error;
  const std::optional<CaptureOptions> options = capture_options_parse(argc, argv, error);
  if (!options) {
    std::fputs(error.c_str(), stderr);
    return 2;
  }
  if (options->help) {
    std::fputs(error.c_str(), stdout);
    return 0;
  }
  Capture c;
  c.options = *options;

  DemoRun run;
  run.machine = capture_machine(c.options.bpp);
  clock_drive(run.machine->clock, 0);
  demo_start(run, MusicDevice::kOffline);
  c.rate = run.music.mixing_rate;
  c.music_seconds = module_duration_ms(*run.module) / 1000.0;

  std::fprintf(stderr, "display: 640 x 480 at %d bits per pixel\n",
               run.presentation.display_bits);
  if (capture_open(c, *run.demo)) {
    push_due_keys(c, run.machine->console);
    TimelineIo io = demo_timeline_io(run);
    const auto present = io.present;
    io.present = [&](const Demo& demo) {
      return present(demo) && capture_frame(c, *run.machine, demo);
    };
    timeline_run(*run.demo, kTimeline, io);
  }
  const Demo& demo = *run.demo;
  capture_close(c, demo);
  // The frame rate belongs to a capture that went through; a failure's line is the last word.
  if (c.failure.empty()) {
    demo_shutdown(run);
  } else {
    demo_release(run);
  }
  if (!c.failure.empty()) {
    std::fprintf(stderr, "dimsk-capture: %s\n", c.failure.c_str());
    return 1;
  }
  say_outputs(c);
  return 0;
}
