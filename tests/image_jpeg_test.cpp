#include "image/jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tools/assets/library_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encoded(int quality, const Bytes& rgb, int width, int height) {
  Bytes jpeg;
  EXPECT_TRUE(succeeded(jpeg_write_memory(quality, rgb, width, height, jpeg)));
  return jpeg;
}

struct Pnm {
  int width = 0, height = 0, components = 0;
  Bytes samples;
};

// The binary PPM or PGM that djpeg writes: magic, width, height, maximum, one blank, samples.
Pnm parse_pnm(const Bytes& file) {
  std::string text(file.begin(), file.end());
  std::istringstream in(text);
  std::string magic;
  int maximum = 0;
  Pnm pnm;
  in >> magic >> pnm.width >> pnm.height >> maximum;
  in.get();
  pnm.components = magic == "P6" ? 3 : 1;
  pnm.samples.assign(file.begin() + in.tellg(), file.end());
  return pnm;
}

Bytes pnm_file(const Pnm& pnm) {
  const std::string header = std::string(pnm.components == 3 ? "P6" : "P5") + "\n" +
                             std::to_string(pnm.width) + " " + std::to_string(pnm.height) +
                             "\n255\n";
  Bytes file(header.begin(), header.end());
  file.insert(file.end(), pnm.samples.begin(), pnm.samples.end());
  return file;
}

// djpeg, at its default settings, is the independent decoder our output must equal.
Pnm djpeg(const std::filesystem::path& jpeg) {
  const std::filesystem::path out = temp_path("djpeg.pnm");
  const std::string command = "djpeg -pnm -outfile '" + out.string() + "' '" + jpeg.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return parse_pnm(read_file_bytes(out));
}

std::filesystem::path cjpeg(const Pnm& source, const std::string& options, const char* leaf) {
  const std::filesystem::path in = write_temp_file("cjpeg-source.pnm", pnm_file(source));
  const std::filesystem::path out = temp_path(leaf);
  const std::string command =
      "cjpeg " + options + " -outfile '" + out.string() + "' '" + in.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

// Smooth gradients, hard edges and (unless `smooth`) fine detail that chroma subsampling loses.
Pnm test_rgb(int width, int height, bool smooth = false) {
  Pnm pnm{width, height, 3, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool edge = ((x / 40) + (y / 40)) % 2 == 0;
      pnm.samples.push_back(static_cast<std::uint8_t>(x * 255 / width));
      pnm.samples.push_back(static_cast<std::uint8_t>(edge ? 220 : y * 255 / height));
      pnm.samples.push_back(static_cast<std::uint8_t>(smooth ? (x + y) / 2 : (x * y) % 251));
    }
  }
  return pnm;
}

constexpr Pixel32 kFourth = 0xA5000000u;

std::vector<Pixel32> read_library_jpeg(const Bytes& jpeg, std::size_t count) {
  Bytes library_file;
  library_append(library_file, "before", Bytes(1000, 0xFF));
  library_append(library_file, "picture.jpg", jpeg);
  DataLibrary library;
  EXPECT_TRUE(succeeded(library_open(library, write_temp_file("auto", library_file).c_str())));
  std::vector<Pixel32> picture(count, kFourth);
  tell_or_exit_on_failure(library_read_jpeg(library, "picture.jpg", picture));
  return picture;
}

TEST(JpegAgreement, LibraryPicturesEqualDjpegPixelForPixel) {
  const Pnm source = test_rgb(640, 400);
  struct Case {
    const char* what;
    std::filesystem::path file;
  };
  const Case cases[] = {
      {"our encoder", write_temp_file("ours.jpg", encoded(85, source.samples, 640, 400))},
      {"progressive", cjpeg(source, "-quality 70 -progressive", "progressive.jpg")},
      {"4:4:4, optimised", cjpeg(source, "-quality 95 -sample 1x1 -optimize", "444.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Pnm expected = djpeg(c.file);
    ASSERT_EQ(expected.samples.size(), 640u * 400 * 3);
    const std::vector<Pixel32> picture = read_library_jpeg(read_file_bytes(c.file), kFramePixels);
    for (std::size_t i = 0; i < picture.size(); ++i) {
      const std::uint8_t* rgb = &expected.samples[3 * i];
      ASSERT_EQ(picture[i], pixel_rgb(rgb[0], rgb[1], rgb[2]) | kFourth) << "pixel " << i;
    }
  }
}

TEST(JpegAgreement, StreamDecodingOfAGreyscalePictureEqualsDjpeg) {
  Pnm grey{64, 24, 1, {}};
  for (int i = 0; i < 64 * 24; ++i) grey.samples.push_back(static_cast<std::uint8_t>(i * 13));
  const std::filesystem::path file = cjpeg(grey, "-grayscale", "grey.jpg");
  Bytes packed(64 * 24 + 5, 0x77);
  EXPECT_TRUE(succeeded(jpeg_read_file(file.c_str(), packed)));
  Bytes tail(packed.end() - 5, packed.end());
  packed.resize(64 * 24);
  EXPECT_EQ(packed, djpeg(file).samples);
  EXPECT_EQ(tail, Bytes(5, 0x77)) << "bytes past the picture are left alone";
}

TEST(LibraryReadJpeg, PicturesOfOtherSizesStayInsideTheirPixels) {
  // Taller than the destination: the rows that fit, and no write past it (the vector is larger
  // than the span handed to the reader).
  const Pnm tall = test_rgb(640, 480);
  const Bytes tall_jpeg = encoded(90, tall.samples, 640, 480);
  const Pnm tall_decoded = djpeg(write_temp_file("tall.jpg", tall_jpeg));
  {
    Bytes library_file;
    library_append(library_file, "tall.jpg", tall_jpeg);
    DataLibrary library;
    EXPECT_TRUE(succeeded(library_open(library, write_temp_file("auto", library_file).c_str())));
    std::vector<Pixel32> room(kFramePixels + 640, kFourth);
    EXPECT_TRUE(
        succeeded(library_read_jpeg(library, "tall.jpg", PictureBuffer(room).first(kFramePixels))));
    for (int i = 0; i < kFramePixels; i += 997) {
      const std::uint8_t* rgb = &tall_decoded.samples[3 * i];
      ASSERT_EQ(room[i], pixel_rgb(rgb[0], rgb[1], rgb[2]) | kFourth) << i;
    }
    for (std::size_t i = kFramePixels; i < room.size(); ++i) ASSERT_EQ(room[i], kFourth) << i;
  }

  // Smaller than the destination: pixel 640 starts the second row of a 640-wide picture, and the
  // pixels past the picture are black with their fourth byte kept.
  const Pnm small = test_rgb(640, 3);
  const Bytes small_jpeg = encoded(90, small.samples, 640, 3);
  const Pnm small_decoded = djpeg(write_temp_file("small.jpg", small_jpeg));
  const std::vector<Pixel32> picture = read_library_jpeg(small_jpeg, 640 * 5);
  EXPECT_EQ(picture[640], pixel_rgb(small_decoded.samples[1920], small_decoded.samples[1921],
                                    small_decoded.samples[1922]) |
                              kFourth);
  for (int i = 640 * 3; i < 640 * 5; ++i) ASSERT_EQ(picture[i], kFourth) << i;
}

TEST(LibraryReadJpeg, RefusesAPictureThatIsNotThreeComponent) {
  Pnm grey{16, 16, 1, Bytes(256, 100)};
  const Bytes jpeg = read_file_bytes(cjpeg(grey, "-grayscale", "grey.jpg"));
  const ProgramOutcome outcome = run_until_exit([&] { read_library_jpeg(jpeg, 256); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output,
            "[QUORVEL ENGINE ERROR]:\nJPEG picture \"picture.jpg\" has 1 colour components; only "
            "three (red, green, blue) are read.\n");
}

TEST(JpegReadStream, DamagedDataFailsWithLibjpegsWordsAndKeepsWhatWasDecoded) {
  const Pnm source = test_rgb(64, 64);
  const Bytes jpeg = encoded(90, source.samples, 64, 64);
  struct Case {
    const char* what;
    Bytes file;
    bool fails;
  };
  Bytes bad_marker = jpeg;
  bad_marker[jpeg.size() / 2] = 0xFF;  // inside the entropy-coded data
  bad_marker[jpeg.size() / 2 + 1] = 0xD8;
  const Case cases[] = {
      {"not a JPEG", Bytes(100, 0x42), true},
      {"cut inside the header", Bytes(jpeg.begin(), jpeg.begin() + 40), true},
      // libjpeg warns and fills the missing part; the decoding counts as done.
      {"cut inside the data", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), false},
      {"a second start-of-image marker in the data", bad_marker, true},
      {"empty", {}, true},
  };
  const Bytes whole = djpeg(write_temp_file("whole.jpg", jpeg)).samples;
  const std::size_t first_rows = 64 * 8 * 3;  // one row of 8 x 8 blocks, decoded before any cut
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes packed(64 * 64 * 3, 0);
    testing::internal::CaptureStderr();
    const Failure failure = jpeg_read_file(write_temp_file("damaged.jpg", c.file).c_str(), packed);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<bool>(failure), c.fails);
    if (c.file == Bytes(100, 0x42)) {
      EXPECT_EQ(failure.words, "Not a JPEG file: starts with 0x42 0x42\n");
    }
    if (c.fails) {
      // The error's words come back to be told, one line on the error stream; none is printed.
      EXPECT_EQ(failure.route, FailureRoute::kError);
      EXPECT_TRUE(failure.usable);
      ASSERT_GT(failure.words.size(), 1u);
      EXPECT_EQ(failure.words.find('\n'), failure.words.size() - 1) << failure.words;
      EXPECT_EQ(warnings.find(failure.words), std::string::npos) << warnings;
    } else {
      EXPECT_FALSE(warnings.empty()) << "libjpeg warns of what it filled in";
    }
    if (c.file.size() > jpeg.size() / 3) {
      EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + first_rows, packed.begin()));
    }
  }

  const std::string missing = temp_path("missing.jpg").string();
  Bytes packed(16);
  const Failure failure = jpeg_read_file(missing.c_str(), packed);
  EXPECT_FALSE(failure.usable);
  testing::internal::CaptureStderr();
  failure_print(failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + missing + "\n");
}

// Offset of the first marker `code` (the byte after 0xFF) at or after `from`, outside segments'
// payloads as far as a plain scan can tell; the files here come from cjpeg, so it can.
std::size_t find_marker(const Bytes& jpeg, std::uint8_t code, std::size_t from = 2) {
  for (std::size_t i = from; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  return jpeg.size();
}

TEST(JpegReadStream, HostilePicturesAreRefusedCheaply) {
  Pnm source = test_rgb(24, 16);
  const Bytes progressive = read_file_bytes(cjpeg(source, "-progressive", "progressive.jpg"));
  const std::size_t frame = find_marker(progressive, 0xC2);
  const std::size_t first_scan = find_marker(progressive, 0xDA);
  const std::size_t second_scan = find_marker(progressive, 0xDA, first_scan + 2);
  ASSERT_LT(second_scan, progressive.size());

  // The same first scan six hundred times: each one is valid on its own, and without a limit
  // the decoder would go through them all (a small file can hold many thousands).
  Bytes many_scans(progressive.begin(), progressive.begin() + first_scan);
  for (int i = 0; i < 600; ++i) {
    many_scans.insert(many_scans.end(), progressive.begin() + first_scan,
                      progressive.begin() + second_scan);
  }
  many_scans.insert(many_scans.end(), {0xFF, 0xD9});

  // A progressive picture declaring 60,000 x 60,000 pixels: its coefficients alone would need
  // about 20 GB before a single row comes out.
  Bytes huge = progressive;
  for (std::size_t at : {frame + 5, frame + 7}) {
    huge[at] = 60000 >> 8;
    huge[at + 1] = 60000 & 0xFF;
  }

  struct Case {
    const char* what;
    const Bytes& file;
    const char* message;  // libjpeg's words for a request beyond its memory limit, in the second
  };
  for (const Case& c : {Case{"too many scans", many_scans, "more than 500 scans"},
                        Case{"too large", huge, "Backing store not supported"}}) {
    SCOPED_TRACE(c.what);
    Bytes packed(24 * 16 * 3);
    const Failure failure = jpeg_read_file(write_temp_file("hostile.jpg", c.file).c_str(), packed);
    EXPECT_TRUE(failure);
    EXPECT_NE(failure.words.find(c.message), std::string::npos) << failure.words;
  }
}

TEST(JpegWrite, FileAndMemoryEncodersWriteTheSameCloseCopy) {
  const Pnm source = test_rgb(200, 120, true);
  const std::filesystem::path path = temp_path("written.jpg");
  EXPECT_TRUE(succeeded(jpeg_write_file(path.c_str(), 92, source.samples, 200, 120)));
  const Bytes file = read_file_bytes(path);
  EXPECT_EQ(file, encoded(92, source.samples, 200, 120));
  EXPECT_LT(encoded(30, source.samples, 200, 120).size(), file.size());

  // Lossy, but close: the mean error over the picture is small.
  const Pnm decoded = djpeg(path);
  ASSERT_EQ(decoded.samples.size(), source.samples.size());
  long error = 0;
  for (std::size_t i = 0; i < source.samples.size(); ++i) {
    error += std::abs(decoded.samples[i] - source.samples[i]);
  }
  EXPECT_LT(static_cast<double>(error) / static_cast<double>(source.samples.size()), 3.0);
}

TEST(JpegWrite, FailuresEndTheProgramWithStatusOne) {
  const Bytes rgb(12 * 3);
  const std::string unwritable = temp_path("no-such-dir/x.jpg").string();
  testing::internal::CaptureStderr();
  const ProgramOutcome no_file = run_until_exit(
      [&] { exit_on_failure(jpeg_write_file(unwritable.c_str(), 80, rgb, 4, 3)); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + unwritable + "\n");
  EXPECT_EQ(no_file.status, 1);

  Bytes jpeg{1, 2, 3};
  const ProgramOutcome short_source =
      run_until_exit([&] { exit_on_failure(jpeg_write_memory(80, rgb, 4, 4, jpeg)); });
  EXPECT_EQ(short_source.status, 1);
  EXPECT_EQ(short_source.output,
            "[QUORVEL ENGINE ERROR]:\ncannot encode a 4 x 4 JPEG from 36 bytes of RGB\n");
  EXPECT_TRUE(jpeg.empty()) << "no bytes from a failed encoding";
  EXPECT_EQ(run_until_exit([&] { exit_on_failure(jpeg_write_memory(80, rgb, 0, 3, jpeg)); }).status,
            1);
}

}  // namespace
