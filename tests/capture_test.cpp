// dimsk-capture, run as a user runs it, in a directory holding the generated assets.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/types.h"
#include "driver/timeline.h"
#include "image/jpeg.h"
#include "image/library.h"
#include "tools/capture/digest.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

// The shown picture is 480 lines high: a 40-line band, the 400 lines of the demo's frame, and
// another 40-line band. Frame row y therefore lies at shown row y + kPictureTop, so row 0 is shown
// row 40 and row 399 is shown row 439.
constexpr int kShownWidth = 640;
constexpr int kShownHeight = 480;
constexpr int kPictureTop = 40;  // display lines above the 400 of the picture

// How one run ended. The status stays -1 when there is no normal exit code, which cannot be
// confused with a real one, since those lie between 0 and 255.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// A directory with the demo's two files, as a user would run the capture from.
fs::path data_dir() {
  const fs::path dir = temp_path("run");
  fs::create_directories(dir);
  // Links are made just where the name is not there yet, so a test may call this again for the
  // same directory without create_symlink failing on an existing entry.
  for (const char* name : {"auto", "shadow.xm"}) {
    if (!fs::exists(dir / name)) fs::create_symlink(fs::path(DIMSK_DATA_DIR) / name, dir / name);
  }
  return dir;
}

// Runs the tool through the shell from inside `dir`, so relative names in `arguments` land there.
// The arguments go in unquoted and the shell splits them at spaces. Standard input is empty, so a
// run cannot wait for a typed key. Each run overwrites out.txt and err.txt, which is why both are
// read back before returning.
Outcome capture(const fs::path& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.string() + "' && '" DIMSK_CAPTURE_BIN "' " + arguments +
                              " </dev/null >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  // The status comes from the shell, so a failed `cd` also shows up here as a non-zero value and
  // not as a run that succeeded.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = read_file_text(dir / "out.txt");
  outcome.err = read_file_text(dir / "err.txt");
  return outcome;
}

// Pixels are stored row by row from the top, three bytes each in the order red, green, blue. `at`
// checks no bounds: at(1, 2, 0) in a picture 640 wide reads byte (2 * 640 + 1) * 3 = 3843, so
// tests assert the size before they index.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint8_t at(int x, int y, int channel) const {
    return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel];
  }
};

// Returns a picture of width and height 0 when the file cannot be opened or decoded. Callers see a
// failure through their size checks.
Picture read_png(const fs::path& path) {
  Picture picture;
  png_image image{};
  // libpng's simplified interface needs a zeroed struct with its version set before the first
  // call, or it refuses to read.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  // By now the buffer already has its full size, so a failed decode returns a fresh empty picture
  // and not one with half-filled pixels. The size fields are set after this point for the same
  // reason.
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

// Six digits with leading zeros, so frame 10 is "frame-000010.png". This must match the names the
// tool writes under --frames.
std::string frame_name(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", k);
  return name;
}

// One line per presented frame: index, music time, order, sync_row, scene.
struct LogLine {
  long frame;
  double seconds;
  int order, sync_row, scene;
};

// Reads five fields at a time and stops at the first entry that is incomplete or does not parse. A
// damaged log thus gives a short list, not an error, and callers have to check its length.
std::vector<LogLine> read_log(const fs::path& path) {
  std::vector<LogLine> lines;
  std::istringstream in(read_file_text(path));
  LogLine l{};
  while (in >> l.frame >> l.seconds >> l.order >> l.sync_row >> l.scene) lines.push_back(l);
  return lines;
}

// Decodes the samples after the 44-byte header. The text must hold at least that header, because
// the subtraction is unsigned and would wrap. Left and right values stay interleaved, so the
// result has two entries per moment of sound.
std::vector<std::int16_t> wav_samples(const std::string& wav) {
  std::vector<std::int16_t> samples((wav.size() - 44) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1. Going through uint8_t keeps
    // a negative char from spreading its sign over the other byte.
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[44 + 2 * i]) |
                                           static_cast<std::uint8_t>(wav[45 + 2 * i]) << 8);
  }
  return samples;
}

// Every capture writes into its test's own directory; a passed test leaves nothing behind, a
// failed one its files, to be read.
class Capture : public testing::Test {
 protected:
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(temp_path("run").parent_path());
  }
};

TEST_F(Capture, TwoRunsGiveTheSameFramesAndSound) {
  const fs::path dir = data_dir();
  const std::string args = "--fps 20 --until 1.5 --wav sound.wav --frames ";
  ASSERT_EQ(capture(dir, args + "first").status, 0);
  // Both runs write the same sound.wav, so the first one's content has to be taken before the
  // second run replaces it.
  const std::string first_sound = read_file_text(dir / "sound.wav");
  const Outcome second = capture(dir, args + "second");
  ASSERT_EQ(second.status, 0) << second.err;

  // Frames 0 to 30 are composed at 0, 0.05, ... 1.5 s; the sound runs to the end of the last.
  for (int k = 0; k <= 30; ++k) {
    const std::string a = read_file_text(dir / "first" / frame_name(k));
    // Without this check, two frames that were both missing could compare as equal.
    ASSERT_FALSE(a.empty()) << frame_name(k);
    ASSERT_EQ(a, read_file_text(dir / "second" / frame_name(k))) << frame_name(k);
  }
  EXPECT_FALSE(fs::exists(dir / "first" / frame_name(31)));
  EXPECT_EQ(read_file_text(dir / "sound.wav"), first_sound);
  // At 20 frames a second each frame carries 44100 / 20 = 2205 stereo samples of 4 bytes. 31
  // frames make 68355 samples, or 273420 bytes, and the header brings the file to 273464.
  EXPECT_EQ(first_sound.size(), 44u + 31u * 44100 / 20 * 4);

  const std::vector<std::int16_t> samples = wav_samples(first_sound);
  const auto loudest =
      std::max_element(samples.begin(), samples.end(),
                       [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
  EXPECT_GT(std::abs(*loudest), 1000) << "the sound holds music, not silence";
}

// The digest stands for what a run shows and plays: each line holds the hash of the very picture
// the frames run wrote for it, and the last line the hash of every sound value the WAV holds.
TEST_F(Capture, DigestHashesEachFrameAsShownAndTheWholeSound) {
  const fs::path dir = data_dir();
  // One run writes the pictures, the WAV, the log and the digest, so all four describe the same
  // frames. The escape at 1 s brings in a second scene, which makes the scene column worth
  // comparing.
  const Outcome run = capture(
      dir, "--fps 20 --until 1.5 --keys 1:esc --frames all --wav sound.wav --log frames.log "
           "--digest digest.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<LogLine> log = read_log(dir / "frames.log");
  std::istringstream digest(read_file_text(dir / "digest.txt"));
  std::set<std::string> distinct;
  // The log and the digest are walked in step, so a missing, extra or reordered digest line shows
  // as a mismatch at the first frame it affects.
  for (const LogLine& expected : log) {
    long frame = -1;
    double seconds = -1;
    int scene = -1;
    std::string hash;
    ASSERT_TRUE(digest >> frame >> seconds >> scene >> hash) << "frame " << expected.frame;
    EXPECT_EQ(frame, expected.frame);
    EXPECT_DOUBLE_EQ(seconds, expected.seconds);
    EXPECT_EQ(scene, expected.scene);

    const Picture shown = read_png(dir / "all" / frame_name(static_cast<int>(frame)));
    ASSERT_EQ(shown.width, kShownWidth);
    // The hash covers the whole 640 x 480 picture, black bands included, so the buffer is sized
    // for the display and not for the 400-line frame.
    std::vector<Pixel32> pixels(static_cast<std::size_t>(kShownWidth) * kShownHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = pixel_rgb(shown.rgb[3 * i], shown.rgb[3 * i + 1], shown.rgb[3 * i + 2]);
    DigestHash picture;
    digest_hash_pixels(picture, pixels);
    // Sixteen hexadecimal digits with leading zeros, plus the terminator. The digest is compared
    // as text, so the padding matters.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(picture.value));
    EXPECT_EQ(hash, text) << "frame " << frame;
    distinct.insert(hash);
  }
  EXPECT_EQ(log.size(), 31u);
  EXPECT_GT(distinct.size(), 20u) << "moving pictures hash apart";

  std::string word, hash;
  std::uint64_t count = 0;
  ASSERT_TRUE(digest >> word >> hash >> count);
  EXPECT_EQ(word, "sound");
  const std::vector<std::int16_t> samples = wav_samples(read_file_text(dir / "sound.wav"));
  DigestHash sound;
  digest_hash_samples(sound, samples);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sound.value));
  EXPECT_EQ(hash, text);
  // The count is of single 16-bit values, not stereo pairs: 31 frames of 2205 pairs give 136710.
  EXPECT_EQ(count, samples.size());
  EXPECT_FALSE(digest >> word) << "nothing follows the sound line";
}

TEST_F(Capture, FramesAtMusicTimesAreTheFramesOnTheDisplay) {
  const fs::path dir = data_dir();
  ASSERT_EQ(capture(dir, "--fps 20 --until 1.3 --frames all").status, 0);
  // The moments are given out of order and each file is named after its time exactly as written,
  // "0" and not "0.0". At 20 frames a second 1.27 s falls at 25.4 frames, between frames 25 and
  // 26.
  const Outcome at = capture(dir, "--fps 20 --at 0.5,1.27,0 --out moments");
  ASSERT_EQ(at.status, 0) << at.err;
  // On the display at 1.27 s is the frame composed at 1.25 s.
  EXPECT_EQ(read_file_text(dir / "moments" / "at-0.5.png"), read_file_text(dir / "all" / frame_name(10)));
  EXPECT_EQ(read_file_text(dir / "moments" / "at-1.27.png"), read_file_text(dir / "all" / frame_name(25)));
  EXPECT_EQ(read_file_text(dir / "moments" / "at-0.png"), read_file_text(dir / "all" / frame_name(0)));

  const Picture shown = read_png(dir / "moments" / "at-0.5.png");
  ASSERT_EQ(shown.width, kShownWidth);
  ASSERT_EQ(shown.height, kShownHeight);
  bool bands_black = true;
  std::size_t lit = 0;
  for (int y = 0; y < kShownHeight; ++y) {
    // Shown rows 0 to 39 and 440 to 479.
    const bool band = y < kPictureTop || y >= kPictureTop + kFrameHeight;
    for (int x = 0; x < kShownWidth; ++x) {
      const int sum = shown.at(x, y, 0) + shown.at(x, y, 1) + shown.at(x, y, 2);
      if (band && sum != 0) bands_black = false;
      if (!band && sum != 0) ++lit;
    }
  }
  EXPECT_TRUE(bands_black) << "the 40 lines above and below the picture are never written";
  EXPECT_GT(lit, 0u);
}

TEST_F(Capture, SceneChangesFollowTheMusicsOrders) {
  const fs::path dir = data_dir();
  const Outcome run = capture(dir, "--fps 1 --log frames.log");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<LogLine> log = read_log(dir / "frames.log");
  ASSERT_FALSE(log.empty());
  // The music order at which each scene ends, indexed by scene number minus one. The last entry,
  // 159, lies far past order 17, where the run stops, so scene 9 is not ended by this table.
  constexpr int kEndOrders[] = {6, 8, 9, 10, 11, 14, 15, 16, 159};
  EXPECT_EQ(log.front().scene, 1);
  EXPECT_EQ(log.front().order, 0);
  for (std::size_t i = 1; i < log.size(); ++i) {
    // A scene's loop looks at the order its last frame read: it ends one frame after the music
    // reached its end order, and the next scene begins on the frame after that.
    const LogLine& before = log[i - 1];
    // For example, a frame in scene 1 that read order 5 is followed by scene 1 again, and one that
    // read order 6 is followed by scene 2. A scene skipped or held for a frame too long fails
    // here.
    const bool ended = before.order >= kEndOrders[before.scene - 1];
    EXPECT_EQ(log[i].scene, before.scene + (ended ? 1 : 0)) << "frame " << log[i].frame;
  }
  EXPECT_EQ(log.back().scene, 9);
  EXPECT_EQ(log.back().order, 17);
  EXPECT_LE(log.back().sync_row, 52) << "the frame past row 49 of order 17 is never shown";
  EXPECT_NE(run.out.find("fps::1.00\n"), std::string::npos) << run.out;
}

TEST_F(Capture, ScriptedKeysSkipAndSaveTheFrameOnTheScreen) {
  const fs::path dir = data_dir();
  // The keys are listed out of time order on purpose of the check: escape at 1 s still has to act
  // before "s" at 1.5 s.
  const Outcome run =
      capture(dir, "--fps 20 --until 2 --keys 1.5:s,1:esc --frames all --log frames.log");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<LogLine> log = read_log(dir / "frames.log");
  // Guards the fixed indexes below and makes sure the run got as far as frame 30, where the "s" is
  // taken.
  ASSERT_GE(log.size(), 31u);
  EXPECT_EQ(log[20].scene, 1);  // escape at 1 s: taken by the frame composed then, still scene 1
  EXPECT_EQ(log[21].scene, 2);

  // "s" at 1.5 s is taken before frame 30 is composed: the file holds frame 29.
  const std::string tga = read_file_text(dir / "dezaza1.tga");
  // An 18-byte header and then 640 x 400 pixels of three bytes, 768018 bytes in all. The saved
  // file holds the frame without the black bands.
  ASSERT_EQ(tga.size(), 18u + 640u * 400 * 3);
  const Picture shown = read_png(dir / "all" / frame_name(29));
  ASSERT_EQ(shown.height, kShownHeight);
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      // Stored bottom row first, blue, green, red.
      const std::size_t at =
          18 + (static_cast<std::size_t>(kFrameHeight - 1 - y) * kFrameWidth + x) * 3;
      for (int channel = 0; channel < 3; ++channel) {
        // With the bottom row first, the pixel at 0,0 starts at byte 18 + 399 * 640 * 3 = 766098.
        // Channel 0 is red, stored third, hence the `2 - channel`.
        ASSERT_EQ(static_cast<std::uint8_t>(tga[at + 2 - channel]),
                  shown.at(x, y + kPictureTop, channel))
            << x << "," << y;
      }
    }
  }
  EXPECT_FALSE(fs::exists(dir / "dezaza2.tga"));
}

TEST_F(Capture, EveryDisplayDepthShowsTheSamePicture) {
  const fs::path dir = data_dir();
  for (const char* bpp : {"32", "24", "16"}) {
    const Outcome run = capture(dir, std::string("--fps 20 --at 0.7 --out d") + bpp + " --bpp " + bpp);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("at ") + bpp + " bits per pixel"), std::string::npos) << run.err;
  }
  const Picture p32 = read_png(dir / "d32" / "at-0.7.png");
  const Picture p24 = read_png(dir / "d24" / "at-0.7.png");
  const Picture p16 = read_png(dir / "d16" / "at-0.7.png");
  // An unreadable PNG gives an empty buffer, and two empty buffers would pass the comparison
  // below.
  ASSERT_EQ(p32.rgb.size(), static_cast<std::size_t>(kShownWidth) * kShownHeight * 3);
  EXPECT_EQ(p24.rgb, p32.rgb);
  ASSERT_EQ(p16.rgb.size(), p32.rgb.size());
  // 5:6:5 keeps the top 5, 6 and 5 bits of red, green and blue.
  const int kept_bits[3] = {5, 6, 5};
  for (std::size_t i = 0; i < p32.rgb.size(); ++i) {
    // For 5 bits the mask is 0xF8 and for 6 bits 0xFC. The lower bits are left out because the
    // 16-bit display cannot hold them.
    const int mask = (0xFF << (8 - kept_bits[i % 3])) & 0xFF;
    ASSERT_EQ(p16.rgb[i] & mask, p32.rgb[i] & mask) << "byte " << i;
  }
}

TEST_F(Capture, TheHouseSceneDrawsItsModelOverItsPicture) {
  // Row 90 s of the music lies in scene 3. Below its strip scroller the frame shows the picture
  // "hda.jpg" wherever the loaded 3D scene draws nothing.
  const fs::path dir = data_dir();
  const Outcome run = capture(dir, "--fps 2 --at 90 --out moments");
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture shown = read_png(dir / "moments" / "at-90.png");
  ASSERT_EQ(shown.height, kShownHeight);
  DataLibrary library;
  EXPECT_TRUE(succeeded(library_open(library, (dir / "auto").c_str())));
  std::vector<Pixel32> picture(kFramePixels);
  EXPECT_TRUE(succeeded(library_read_jpeg(library, "hda.jpg", picture)));
  // The rows above this belong to the scroller, which would count as differences without saying
  // anything about the model.
  constexpr int kBelowScroller = 100;
  int differing = 0;
  int compared = 0;
  for (int y = kBelowScroller; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x, ++compared) {
      const Pixel32 p = picture[static_cast<std::size_t>(y) * kFrameWidth + x];
      const int shown_y = y + kPictureTop;
      const int distance = std::abs(shown.at(x, shown_y, 0) - pixel_red(p)) +
                           std::abs(shown.at(x, shown_y, 1) - pixel_green(p)) +
                           std::abs(shown.at(x, shown_y, 2) - pixel_blue(p));
      // The distance sums all three channels, so a small deviation in colour does not count as the
      // model being drawn. 300 rows of 640 pixels are compared, and more than 9600 of the 192000
      // must differ.
      if (distance > 30) ++differing;
    }
  }
  EXPECT_GT(differing, compared / 20) << "the house model covers a good part of the picture";
  EXPECT_LT(differing, compared) << "and the picture shows around it";
}

TEST_F(Capture, WithoutADisplayModeTheDemoSaysSo) {
  // The whole standard output is compared, so the run must stop right after the message, and with
  // status 1.
  const Outcome run = capture(data_dir(), "--bpp none --until 1");
  EXPECT_EQ(
      run.out,
      "quorvel dimsk\ninstalling microwave owens..\nYou must have 640x480 in 32,24,16bpp\n\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Capture, FromAFolderWithoutTheDataItSaysWhereToRun) {
  const fs::path dir = temp_path("empty");
  fs::create_directories(dir);
  const Outcome run = capture(dir, "--until 1");
  EXPECT_EQ(run.out, "quorvel dimsk\ninstalling microwave owens..\n[IMS ERROR]: could not open\r\n");
  // The tool names the folder with its links resolved, so the expected path goes through
  // fs::canonical, in case the temporary directory is reached by a link.
  EXPECT_EQ(run.err, "shadow.xm: No such file or directory in " + fs::canonical(dir).string() +
                         "; run dimsk-capture in the folder that holds auto and shadow.xm "
                         "(build/data), or use make video\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Capture, BadOptionsAreRefusedWithTheUsage) {
  // Among these are values out of range, malformed keys, --at and --out each without the other, a
  // time with seven decimals, and an option lacking its value.
  const char* const refused[] = {
      "--fps 0",  "--fps 1001",     "--fps x", "--bpp 8",         "--keys 1:x",
      "--keys s", "--at 1",         "--out d", "--at -1 --out d", "--at 1.1234567 --out d",
      "--until",  "--frobnicate 1",
  };
  const fs::path dir = data_dir();
  for (const char* args : refused) {
    const Outcome run = capture(dir, args);
    // Status 2 marks a refused command line, apart from the 1 of a run that started and failed.
    // The empty output shows that even the demo's greeting was not printed.
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("usage: dimsk-capture"), std::string::npos) << args;
    EXPECT_EQ(run.out, "") << args << ": nothing starts";
  }
  // Alone, followed by a value, and after valid options: in each place the message has to name the
  // option itself.
  for (const char* unknown : {"--bogus", "--bogus 3", "--at 1 --out d --bogus"}) {
    const Outcome run = capture(dir, unknown);
    EXPECT_NE(run.err.find("dimsk-capture: unknown option --bogus\n"), std::string::npos)
        << unknown << ": " << run.err;
  }
}

TEST_F(Capture, TimesPrintedToFourDecimalsGiveTheirOwnFrames) {
  // At 60 frames a second, frame k is composed at k / 60 s; printed to four decimals that time
  // may lie a little before or after it, and --at takes the frame nearest to it.
  const fs::path dir = data_dir();
  ASSERT_EQ(capture(dir, "--until 0.5 --frames all").status, 0);
  std::string times;
  std::vector<int> frames;
  // Rounding goes both ways here: frame 1 at 0.01666... is written 0.0167, a little late, and
  // frame 5 at 0.08333... is written 0.0833, a little early. Taking the last frame not after the
  // time would give frame 4 for the latter.
  for (int k = 1; k <= 29; k += 2) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", k / 60.0);
    times += (times.empty() ? "" : ",") + std::string(text);
    frames.push_back(k);
  }
  const Outcome run = capture(dir, "--at " + times + " --out moments");
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> distinct;
  std::size_t index = 0;
  std::stringstream list(times);
  for (std::string time; std::getline(list, time, ',');) {
    const std::string moment = read_file_text(dir / "moments" / ("at-" + time + ".png"));
    EXPECT_EQ(moment, read_file_text(dir / "all" / frame_name(frames[index++]))) << time;
    distinct.insert(moment);
  }
  // All 15 pictures must differ, or a neighbouring frame with the same content could pass for the
  // right one.
  EXPECT_EQ(distinct.size(), frames.size());
  EXPECT_NE(run.err.find("wrote " + (fs::canonical(dir) / "moments").string() + "\n"),
            std::string::npos)
      << run.err;
}

TEST_F(Capture, VideoHoldsPicturesAndSoundOfTheSameLength) {
  const fs::path dir = data_dir();
  const Outcome run = capture(dir, "--fps 10 --until 1 --video clip.mp4");
  ASSERT_EQ(run.status, 0) << run.err;
  // Needs ffprobe on the path. The compact form puts each stream on one line, which lets the
  // checks below match several fields as one string.
  const std::string probe =
      "cd '" + dir.string() +
      "' && ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,nb_frames "
      "-of compact=p=0 clip.mp4 >probe.txt";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  const std::string streams = read_file_text(dir / "probe.txt");
  EXPECT_NE(streams.find("codec_name=h264|codec_type=video|width=640|height=480"),
            std::string::npos)
      << streams;
  // Frames 0 to 10 at 10 a second, with the one at 1 s included.
  EXPECT_NE(streams.find("nb_frames=11"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_name=aac|codec_type=audio"), std::string::npos) << streams;
  // The intermediate files are gone.
  EXPECT_FALSE(fs::exists(dir / "clip.mp4.pictures.mp4"));
  EXPECT_FALSE(fs::exists(dir / "clip.mp4.sound.wav"));
  EXPECT_FALSE(fs::exists(dir / "clip.mp4.progress"));
  // The last progress line comes once the encoder has finished, with its own count of frames.
  const std::size_t finishing = run.err.find("finishing the video (ffmpeg)\n");
  ASSERT_NE(finishing, std::string::npos) << run.err;
  EXPECT_NE(run.err.find("frame     11  encoded     11", finishing), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("wrote " + (fs::canonical(dir) / "clip.mp4").string() + "\n", finishing),
            std::string::npos)
      << run.err;
}

}  // namespace
