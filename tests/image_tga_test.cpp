#include "image/tga.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "temp_file.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"

namespace {

// Every pixel different in each channel's pattern, top and bottom, left and right told apart, and
// a fourth byte that must not reach the file.
std::unique_ptr<FrameBuffer> test_frame() {
  auto frame = std::make_unique<FrameBuffer>();
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      (*frame)[y * kFrameWidth + x] = pixel_rgb(
          static_cast<std::uint8_t>(x * 255 / 639), static_cast<std::uint8_t>(y * 255 / 399),
          static_cast<std::uint8_t>((x * 7 + y * 13) ^ (x >> 3)), 0xAB);
  return frame;
}

std::filesystem::path shot_directory() {
  const std::filesystem::path dir = temp_path("shots");
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(TgaScreenshot, FileLayoutIsBottomLeftOriginBlueFirst) {
  const std::filesystem::path dir = shot_directory();
  Screenshots shots;
  shots.directory = dir.string();
  const auto frame = test_frame();
  ASSERT_TRUE(succeeded(save_screenshot(shots, *frame)));
  const std::vector<std::uint8_t> bytes = read_file_bytes(dir / "dezaza1.tga");
  ASSERT_EQ(bytes.size(), 768018u);
  // True colour, no colour map, origin 0,0, 640 x 400, 24 bits, bottom-left origin.
  const std::uint8_t header[kTgaHeaderBytes] = {
      0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0x90, 0x01, 24, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + kTgaHeaderBytes),
            std::vector<std::uint8_t>(std::begin(header), std::end(header)));
  // Record n of the body is pixel (n % 640, 399 - n / 640), blue, green, red; no fourth byte.
  for (int n = 0; n < kFramePixels; n += 997) {
    const Pixel32 p = (*frame)[(399 - n / 640) * 640 + n % 640];
    const std::uint8_t* record = bytes.data() + kTgaHeaderBytes + 3 * n;
    ASSERT_EQ(record[0], pixel_blue(p)) << n;
    ASSERT_EQ(record[1], pixel_green(p)) << n;
    ASSERT_EQ(record[2], pixel_red(p)) << n;
  }
}

TEST(TgaScreenshot, NumbersFromOneAndKeepsGoingPastAFailedWrite) {
  const std::filesystem::path dir = shot_directory();
  const auto frame = test_frame();
  Screenshots shots;
  shots.directory = (dir / "missing").string();  // cannot be created: no such directory
  const Failure failure = save_screenshot(shots, *frame);
  EXPECT_EQ(failure.route, FailureRoute::kOutput);
  EXPECT_NE(failure.words.find("dezaza1.tga"), std::string::npos) << failure.words;
  shots.directory = dir.string();
  for (int i = 2; i <= 10; ++i) EXPECT_TRUE(succeeded(save_screenshot(shots, *frame)));
  EXPECT_FALSE(std::filesystem::exists(dir / "dezaza1.tga"));
  EXPECT_TRUE(std::filesystem::exists(dir / "dezaza2.tga"));
  EXPECT_EQ(std::filesystem::file_size(dir / "dezaza10.tga"), 768018u);
  EXPECT_FALSE(std::filesystem::exists(dir / "dezaza11.tga"));
}

TEST(TgaScreenshot, NeverReplacesANameAlreadyThere) {
  namespace fs = std::filesystem;
  const fs::path dir = shot_directory();
  const auto frame = test_frame();
  // An earlier run's file, a folder, and a link to nowhere (writing would create its target).
  std::ofstream(dir / "dezaza1.tga") << "keep";
  fs::create_directory(dir / "dezaza2.tga");
  fs::create_symlink(dir / "elsewhere.tga", dir / "dezaza4.tga");
  Screenshots shots;
  shots.directory = dir.string();
  std::vector<std::string> written;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(succeeded(save_screenshot(shots, *frame)));
    written.push_back(shots.written);
  }
  EXPECT_EQ(written, (std::vector<std::string>{(dir / "dezaza3.tga").string(),
                                               (dir / "dezaza5.tga").string(),
                                               (dir / "dezaza6.tga").string()}));
  std::ifstream kept(dir / "dezaza1.tga");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "keep");
  EXPECT_TRUE(fs::is_directory(dir / "dezaza2.tga"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.tga"));
  EXPECT_EQ(fs::file_size(dir / "dezaza6.tga"), 768018u);
  EXPECT_EQ(shots.count, 6);
  // Removing an earlier one does not bring its number back within the run.
  fs::remove(dir / "dezaza3.tga");
  EXPECT_TRUE(succeeded(save_screenshot(shots, *frame)));
  EXPECT_TRUE(fs::exists(dir / "dezaza7.tga"));
  EXPECT_FALSE(fs::exists(dir / "dezaza3.tga"));
}

// Readers nobody here wrote must see the frame the right way up, pixel for pixel. ImageMagick 6
// keeps the file's row order and reports the origin as the picture's orientation; -auto-orient
// applies it the way a viewer does. ffmpeg flips on reading.
TEST(TgaScreenshot, IndependentReadersSeeTheFrameTheRightWayUp) {
  const std::filesystem::path dir = shot_directory();
  Screenshots shots;
  shots.directory = dir.string();
  const auto frame = test_frame();
  ASSERT_TRUE(succeeded(save_screenshot(shots, *frame)));
  const std::string tga = (dir / "dezaza1.tga").string();
  const std::string raw = (dir / "seen.rgb").string();
  const std::string commands[] = {
      "convert " + tga + " -auto-orient -depth 8 rgb:" + raw,
      "ffmpeg -loglevel error -y -i " + tga + " -f rawvideo -pix_fmt rgb24 " + raw,
  };
  for (const std::string& command : commands) {
    std::filesystem::remove(raw);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::uint8_t> seen = read_file_bytes(raw);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kFramePixels) * 3) << command;
    for (int i = 0; i < kFramePixels; ++i) {
      const Pixel32 p = (*frame)[i];
      ASSERT_EQ(pixel_rgb(seen[3 * i], seen[3 * i + 1], seen[3 * i + 2]), p & 0xFFFFFF)
          << command << ": pixel " << i % 640 << "," << i / 640;
    }
  }
}

TEST(TgaRead, GivesBackWhatWasWritten) {
  // 24-bit: the planes, in an odd size.
  TgaImage written;
  written.width = 5;
  written.height = 3;
  written.bits_per_pixel = 24;
  for (int i = 0; i < 15; ++i) {
    written.red.push_back(static_cast<std::uint8_t>(i));
    written.green.push_back(static_cast<std::uint8_t>(100 + i));
    written.blue.push_back(static_cast<std::uint8_t>(200 + i));
  }
  const std::string path = temp_path("small.tga").string();
  ASSERT_TRUE(succeeded(tga_write(path.c_str(), written)));
  TgaImage read;
  ASSERT_TRUE(succeeded(tga_read(path.c_str(), read)));
  EXPECT_EQ(read.width, 5);
  EXPECT_EQ(read.height, 3);
  EXPECT_EQ(read.red, written.red);
  EXPECT_EQ(read.green, written.green);
  EXPECT_EQ(read.blue, written.blue);

  // 8-bit: the index plane and the 6-bit palette.
  TgaImage mapped;
  mapped.width = 4;
  mapped.height = 2;
  mapped.bits_per_pixel = 8;
  mapped.index = {0, 1, 2, 255, 7, 7, 3, 128};
  for (int i = 0; i < 768; ++i) mapped.palette[i] = static_cast<std::uint8_t>((i * 5) & 63);
  const std::string mapped_path = temp_path("mapped.tga").string();
  ASSERT_TRUE(succeeded(tga_write(mapped_path.c_str(), mapped)));
  const std::vector<std::uint8_t> bytes = read_file_bytes(mapped_path);
  ASSERT_EQ(bytes.size(), 18u + 768u + 8u);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[5] | bytes[6] << 8, 256);
  EXPECT_EQ(bytes[7], 24);
  EXPECT_EQ(bytes[18], mapped.palette[2] << 2) << "entry 0 stored blue first";
  TgaImage back;
  ASSERT_TRUE(succeeded(tga_read(mapped_path.c_str(), back)));
  EXPECT_EQ(back.index, mapped.index);
  EXPECT_EQ(back.palette, mapped.palette);
}

TEST(TgaRead, RefusesMissingAndTruncatedFilesWithTheirMessages) {
  TgaImage image;
  const Failure missing = tga_read(temp_path("none.tga").string().c_str(), image);
  testing::internal::CaptureStdout();
  failure_print(missing);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Error]: Unable to open TGA file.\n");

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<std::uint8_t> two_by_two = {
      0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  std::vector<std::uint8_t> one_short = two_by_two;
  one_short.resize(18 + 11, 9);
  std::vector<std::uint8_t> huge = two_by_two;
  huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;  // 65535 x 65535 claimed by a tiny file
  huge.resize(18 + 64, 1);
  std::vector<std::uint8_t> mapped_short = two_by_two;
  mapped_short[16] = 8;
  mapped_short.resize(18 + 768 + 3, 0);
  const Case cases[] = {
      {"short header", {0, 0, 2, 0}},
      {"one byte short", one_short},
      {"size beyond the file", huge},
      {"colour-mapped, one index short", mapped_short},
  };
  for (const Case& c : cases) {
    const std::string path = write_temp_file("bad.tga", c.bytes).string();
    const Failure failure = tga_read(path.c_str(), image);
    EXPECT_TRUE(failure) << c.what;
    testing::internal::CaptureStderr();
    failure_print(failure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Read error, " + path + " file appears truncated.\n")
        << c.what;
  }
}

TEST(TgaWrite, RefusesPlanesSmallerThanThePicture) {
  TgaImage image;
  image.width = 4;
  image.height = 4;
  image.bits_per_pixel = 24;
  image.red.assign(16, 0);
  image.green.assign(16, 0);
  image.blue.assign(15, 0);
  const std::filesystem::path path = temp_path("short.tga");
  const Failure failure = tga_write(path.string().c_str(), image);
  EXPECT_EQ(failure.words, "[Error]: TGA picture " + path.string() +
                               " has planes smaller than 4x4; not written.\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

// A picture goes onto a regular file (replaced) or a new name; a FIFO, a device or a folder is
// refused with the writer's line, at once: a FIFO nobody reads would block an ordinary open, and
// one somebody reads or a device would swallow the picture.
TEST(TgaWrite, WritesOnlyOntoARegularFileOrANewName) {
  namespace fs = std::filesystem;
  TgaImage image;
  image.width = 2;
  image.height = 2;
  image.bits_per_pixel = 24;
  image.red.assign(4, 1);
  image.green.assign(4, 2);
  image.blue.assign(4, 3);
  const fs::path fifo = temp_path("fifo.tga");
  const fs::path device = temp_path("device.tga");
  const fs::path folder = temp_path("folder.tga");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", device);
  fs::create_directories(folder);
  const std::pair<fs::path, const char*> refused[] = {
      {fifo, "a FIFO"}, {device, "a character device"}, {folder, "a folder"}};
  for (const auto& [path, kind] : refused) {
    const Failure failure = tga_write(path.c_str(), image);
    EXPECT_EQ(failure.route, FailureRoute::kOutput) << kind;
    testing::internal::CaptureStdout();
    failure_print(failure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Error]: Unable to create TGA file " + path.string() + ": " + kind +
                  ", not a regular file.\n");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  // A FIFO that somebody reads gets nothing either.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(tga_write(fifo.c_str(), image));
  char byte = 0;
  EXPECT_LE(read(reader, &byte, 1), 0);
  close(reader);
  // A regular file is replaced, a new name created.
  const fs::path regular = write_temp_file("old.tga", std::vector<std::uint8_t>(5000, 7));
  const fs::path fresh = temp_path("new.tga");
  for (const fs::path& path : {regular, fresh}) {
    EXPECT_TRUE(succeeded(tga_write(path.c_str(), image))) << path;
    EXPECT_EQ(fs::file_size(path), 18u + 12u) << path;
  }
}
