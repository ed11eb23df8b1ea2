/*
 * Checks the PCX readers and writers against ImageMagick and against files put together byte by
 * byte. In the first agreement test a generated picture goes through our writers, then through our
 * readers and ImageMagick, and the results are compared. make_pcx builds the headers, packets and
 * endings that the hand-made cases need. A reader consumes its stream, so open_bytes is called
 * again for each read of a plain file. Where a destination is filled with a known value
 * beforehand, that value shows what a reader left alone.
 */
#include "image/pcx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tools/assets/library_writer.h"
#include "tools/assets/pcx_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_bytes(const Bytes& bytes) {
  return File(std::fopen(write_temp_file("picture.pcx", bytes).c_str(), "rb"));
}

// ImageMagick's decoding of a picture file as packed 8-bit red, green, blue.
Bytes magick_rgb(const std::filesystem::path& picture) {
  const std::filesystem::path out = temp_path("magick.rgb");
  const std::string command = "convert '" + picture.string() + "' -depth 8 'rgb:" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_file_bytes(out);
}

Bytes packed_rgb(const std::vector<Pixel32>& pixels) {
  Bytes rgb;
  for (Pixel32 p : pixels) rgb.insert(rgb.end(), {pixel_red(p), pixel_green(p), pixel_blue(p)});
  return rgb;
}

// Runs longer than a packet holds (63), values of 192 and more, and lines that differ, so that
// both the run and the literal paths of an encoder and a decoder are exercised.
std::uint8_t sample(int x, int y, int channel) {
  if (y % 3 == 0) return static_cast<std::uint8_t>(0xC0 + channel);  // one long run per line
  // Ten equal bytes between 0xF7 and 0xFE, which must be stored as a run because a bare byte of
  // 0xC0 or more would be taken for a packet count.
  if (x < 10) return static_cast<std::uint8_t>(0xFF - y);
  // Neighbours differ by 37 modulo 256, so no run forms here. At x = 10, y = 1, channel 0 the sum
  // 381 is cut to 125.
  return static_cast<std::uint8_t>(x * 37 + y * 11 + channel * 101);
}

// A line of 70 equal bytes needs two packets, 63 + 7, and nine rows give each kind of row several
// times.
constexpr int kWidth = 70, kHeight = 9;

std::vector<Pixel32> test_picture() {
  std::vector<Pixel32> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels.push_back(pixel_rgb(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)));
    }
  }
  return pixels;
}

Palette test_palette() {
  Palette palette{};
  // Entry 1 becomes 22, 29, 36: its channels differ, so swapped channels or a shifted palette show
  // up.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i * 7 + i / 3);
  return palette;
}

// The fourth byte of each pixel before reading; every reader must leave it.
constexpr Pixel32 kFourth = 0x5A000000u;

std::vector<Pixel32> read_rgb(const Bytes& file, std::size_t pixels) {
  std::vector<Pixel32> picture(pixels, kFourth);
  File f = open_bytes(file);
  EXPECT_TRUE(succeeded(pcx_read(f.get(), picture)));
  return picture;
}

TEST(PcxAgreement, OurWrittenPicturesReadTheSameInImageMagickAndInOurReaders) {
  const std::vector<Pixel32> source = test_picture();
  const Bytes rgb_file = pcx_write_rgb(source, kWidth, kHeight);
  EXPECT_EQ(magick_rgb(write_temp_file("rgb.pcx", rgb_file)), packed_rgb(source));
  const std::vector<Pixel32> ours = read_rgb(rgb_file, source.size());
  for (std::size_t i = 0; i < source.size(); ++i) ASSERT_EQ(ours[i], source[i] | kFourth) << i;

  Bytes indices;
  // The green channel serves as index data because it has long runs, values above 192 and
  // literals; it is 0xC1 on every third row.
  for (Pixel32 p : source) indices.push_back(pixel_green(p));
  const Palette palette = test_palette();
  const Bytes indexed_file = pcx_write_indexed(indices, kWidth, kHeight, palette);
  std::vector<Pixel32> looked_up;
  for (std::uint8_t i : indices) {
    looked_up.push_back(pixel_rgb(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]));
  }
  EXPECT_EQ(magick_rgb(write_temp_file("indexed.pcx", indexed_file)), packed_rgb(looked_up));
  EXPECT_EQ(packed_rgb(read_rgb(indexed_file, source.size())), packed_rgb(looked_up));

  Bytes bytes(indices.size());
  Palette read_palette{};
  File f = open_bytes(indexed_file);
  EXPECT_TRUE(succeeded(pcx_read_indexed(f.get(), bytes, read_palette)));
  EXPECT_EQ(bytes, indices);
  EXPECT_EQ(read_palette, palette);
}

TEST(PcxAgreement, PicturesWrittenByImageMagickReadAsImageMagickReadsThem) {
  // An odd width: ImageMagick then stores 37 bytes per line, as our rows expect.
  constexpr int width = 37, height = 6;
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes image(ppm.begin(), ppm.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) image.push_back(sample(x, y, c));
    }
  }
  const std::filesystem::path source = write_temp_file("source.ppm", image);
  struct Case {
    const char* options;
    std::size_t planes;
  };
  for (const Case c : {Case{"-type TrueColor", 3}, Case{"-type Palette", 1}}) {
    SCOPED_TRACE(c.options);
    const std::filesystem::path pcx = temp_path("magick.pcx");
    const std::string command = "convert '" + source.string() + "' " + c.options + " 'pcx:" +
                                pcx.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes file = read_file_bytes(pcx);
    // If ImageMagick chose another layout, the case would no longer cover the reader path it is
    // meant for, so the plane count is checked first.
    ASSERT_EQ(file[65], c.planes);
    // ImageMagick's reading of the PCX is the reference, not the PPM, since the conversion may
    // change colours. The 222 entries leave no room for padding: lines of 38 bytes would need 228
    // and be refused.
    EXPECT_EQ(packed_rgb(read_rgb(file, width * height)), magick_rgb(pcx));
  }
}

// A PCX made by hand, for the cases an encoder would never produce.
struct Header {
  // The defaults describe a valid picture of 1 x 1, as the corners are inclusive, so a test names
  // just the fields it changes, in the order declared here.
  std::uint8_t manufacturer = 10, version = 5, encoding = 1, bits = 8;
  std::uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  std::uint8_t planes = 1;
  std::uint16_t bytes_per_line = 1;
};

// Nothing is checked, so headers that contradict the data can be built. Without a palette the file
// ends right after the packets.
Bytes make_pcx(const Header& h, const Bytes& data, const Palette* palette = nullptr) {
  Bytes file(kPcxHeaderSize, 0);
  file[0] = h.manufacturer;
  file[1] = h.version;
  file[2] = h.encoding;
  file[3] = h.bits;
  auto put16 = [&](int at, std::uint16_t v) {
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(4, h.xmin);
  put16(6, h.ymin);
  put16(8, h.xmax);
  put16(10, h.ymax);
  file[65] = h.planes;
  put16(66, h.bytes_per_line);
  Bytes tail = data;
  if (palette) {
    tail.push_back(kPcxPaletteMarker);
    tail.insert(tail.end(), palette->begin(), palette->end());
  }
  file.resize(kPcxHeaderSize + tail.size());
  std::copy(tail.begin(), tail.end(), file.begin() + kPcxHeaderSize);
  return file;
}

TEST(PcxRead, HeaderChecksOfBothReaders) {
  struct Case {
    const char* what;
    Header header;
    int plain;    // the code pcx_read fails with; 0 when it reads the picture
    int indexed;  // the code pcx_read_indexed fails with
  };
  // The rows mark the edges of the checks: the encoding byte is not looked at, version 7 is
  // accepted and version 4 is not, and three planes suit pcx_read alone.
  const Case cases[] = {
      {"version 5, encoding 0", {.encoding = 0}, 0, 0},
      {"version 7, encoding 77", {.version = 7, .encoding = 77}, 0, 0},
      {"version 4", {.version = 4}, kErrorNotPcx, kErrorNotPcx},
      {"manufacturer 11", {.manufacturer = 11}, kErrorNotPcx, kErrorNotPcx},
      {"4 bits per pixel", {.bits = 4}, kErrorNotPcx, kErrorNotPcx},
      {"2 planes", {.planes = 2}, kErrorBitplanes, kErrorBitplanes},
      {"3 planes", {.planes = 3}, 0, kErrorBitplanes},
      {"4 planes", {.planes = 4}, kErrorBitplanes, kErrorBitplanes},
      {"0 planes", {.planes = 0}, kErrorBitplanes, kErrorBitplanes},
  };
  // What the program prints for each, and its status.
  const auto printed = [](int code) -> std::string {
    if (code == kErrorNotPcx) return "[QUORVEL ENGINE ERROR]:\nThis is not a pcx file.\n";
    if (code == kErrorBitplanes) return "[QUORVEL ENGINE ERROR]:\nError amount of bitplanes.\n";
    return "";
  };
  const Palette palette = test_palette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One packet, three times the value 1, serves every row that is read: it fills one pixel
    // across three planes, and with one plane it runs past the single pixel into the spare room of
    // the 64 entries.
    const Bytes file = make_pcx(c.header, {0xC3, 0x01}, &palette);
    std::vector<Pixel32> picture(64);
    File f = open_bytes(file);
    const Failure plain_failure = pcx_read(f.get(), picture);
    EXPECT_EQ(plain_failure.code, c.plain);
    EXPECT_EQ(plain_failure.route, c.plain ? FailureRoute::kEngine : FailureRoute::kNone);
    // The same read again through exit_on_failure, to check what a user would see. The stream f
    // has already been read from, so the file is opened anew.
    const ProgramOutcome plain = run_until_exit([&] {
      File again = open_bytes(file);
      exit_on_failure(pcx_read(again.get(), picture));
    });
    // No status at all means the callable returned without ending the program.
    EXPECT_EQ(plain.status, c.plain ? std::optional(1) : std::nullopt);
    EXPECT_EQ(plain.output, printed(c.plain));
    Bytes bytes(64);
    Palette out{};
    File g = open_bytes(file);
    EXPECT_EQ(pcx_read_indexed(g.get(), bytes, out).code, c.indexed);
    const ProgramOutcome indexed = run_until_exit([&] {
      File again = open_bytes(file);
      exit_on_failure(pcx_read_indexed(again.get(), bytes, out));
    });
    EXPECT_EQ(indexed.status, c.indexed ? std::optional(1) : std::nullopt);
    EXPECT_EQ(indexed.output, printed(c.indexed));
  }
}

TEST(PcxRead, RunLengthPacketsAndPaletteLookup) {
  // 6 x 1, one plane: a count-0 packet that must still consume its value byte, a literal of 192
  // stored as a run of one, plain literals and a run of two.
  const Bytes data = {0xC0, 0x09, 0xC1, 0xC0, 0x05, 0x3F, 0xC2, 0x01, 0x02};
  Palette palette{};
  palette[3 * 0xC0] = 10, palette[3 * 0xC0 + 1] = 20, palette[3 * 0xC0 + 2] = 30;
  palette[3 * 5] = 1, palette[3 * 5 + 1] = 2, palette[3 * 5 + 2] = 3;
  palette[3 * 0x3F] = 0xFF;
  palette[3 * 1 + 2] = 0x80;
  palette[3 * 2 + 1] = 0x40;
  const Bytes file = make_pcx({.xmax = 5, .bytes_per_line = 6}, data, &palette);

  std::vector<Pixel32> picture = read_rgb(file, 6);
  const std::vector<Pixel32> expected = {pixel_rgb(10, 20, 30), pixel_rgb(1, 2, 3),
                                         pixel_rgb(0xFF, 0, 0), pixel_rgb(0, 0, 0x80),
                                         pixel_rgb(0, 0, 0x80), pixel_rgb(0, 0x40, 0)};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(picture[i], expected[i] | kFourth) << i;

  Bytes bytes(6);
  Palette out{};
  File f = open_bytes(file);
  EXPECT_TRUE(succeeded(pcx_read_indexed(f.get(), bytes, out)));
  EXPECT_EQ(bytes, (Bytes{0xC0, 5, 0x3F, 1, 1, 2}));
  EXPECT_EQ(out, palette);
  EXPECT_EQ(std::fgetc(f.get()), EOF) << "marker and palette consumed";
}

TEST(PcxRead, ThreePlanesDealEachLineOutAndReadNoPalette) {
  // 2 x 2: line 0 red 1 2, green 3 4, blue 5 6; line 1 one run of six 7s across all planes.
  const Bytes file = make_pcx({.xmax = 1, .ymax = 1, .planes = 3, .bytes_per_line = 2},
                              {1, 2, 3, 4, 5, 6, 0xC6, 7, 0xAA});
  std::vector<Pixel32> picture(4, kFourth);
  File f = open_bytes(file);
  EXPECT_TRUE(succeeded(pcx_read(f.get(), picture)));
  EXPECT_EQ(picture, (std::vector<Pixel32>{pixel_rgb(1, 3, 5) | kFourth, pixel_rgb(2, 4, 6) | kFourth,
                                           pixel_rgb(7, 7, 7) | kFourth,
                                           pixel_rgb(7, 7, 7) | kFourth}));
  EXPECT_EQ(std::fgetc(f.get()), 0xAA) << "no palette is read after a 24-bit picture";
}

TEST(PcxRead, NeverWritesPastItsDestination) {
  // 4 x 1 whose only packet is a run of 63: the run crosses the picture's end. It is written in
  // full as far as the destination reaches, and not a byte further.
  const Palette palette = test_palette();
  const Bytes one_plane = make_pcx({.xmax = 3, .bytes_per_line = 4}, {0xFF, 0x02}, &palette);
  std::vector<Pixel32> room(10, kFourth);
  File f = open_bytes(one_plane);
  // Six of the ten entries are offered for a picture of four. The run fills all six with index 2,
  // but the palette is applied to width x height = 4 entries, so the other two keep the raw index
  // in red.
  EXPECT_TRUE(succeeded(pcx_read(f.get(), PictureBuffer(room).first(6))));
  const Pixel32 looked_up = pixel_rgb(palette[6], palette[7], palette[8]) | kFourth;
  EXPECT_EQ(room, (std::vector<Pixel32>{looked_up, looked_up, looked_up, looked_up,
                                        pixel_rgb(2, 0, 0) | kFourth, pixel_rgb(2, 0, 0) | kFourth,
                                        kFourth, kFourth, kFourth, kFourth}));

  Bytes bytes(10, 0xEE);
  Palette out{};
  File g = open_bytes(one_plane);
  // The index reader does not convert to colours, so the fifth byte just gets the 2, and the 0xEE
  // beyond the span must survive.
  EXPECT_TRUE(succeeded(pcx_read_indexed(g.get(), std::span(bytes).first(5), out)));
  EXPECT_EQ(bytes, (Bytes{2, 2, 2, 2, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

  std::vector<Pixel32> planar(10, kFourth);
  File h = open_bytes(make_pcx({.xmax = 1, .planes = 3, .bytes_per_line = 2}, {0xFF, 0x09}));
  // Two pixels in a destination of three: the run covers the spare third entry in all three
  // channels and stops there.
  EXPECT_TRUE(succeeded(pcx_read(h.get(), PictureBuffer(planar).first(3))));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(planar[i], pixel_rgb(9, 9, 9) | kFourth) << i;
  for (int i = 3; i < 10; ++i) EXPECT_EQ(planar[i], kFourth) << i;
}

TEST(PcxRead, RefusesAPictureLargerThanItsDestination) {
  const char* expected_rgb =
      "[QUORVEL ENGINE ERROR]:\nPCX picture of 640 x 1000 with 640 bytes per line and 3 planes "
      "needs 640000 entries; its buffer holds 639999.\n";
  // One entry short of 640 x 1000 = 640000, so an off-by-one in the size check would let the
  // picture through.
  std::vector<Pixel32> picture(640 * 1000 - 1);
  // The file ends after the header, so the refusal has to come from the header's numbers alone.
  const Bytes big = make_pcx({.xmax = 639, .ymax = 999, .planes = 3, .bytes_per_line = 640}, {});
  ProgramOutcome outcome = run_until_exit([&] {
    File f = open_bytes(big);
    exit_on_failure(pcx_read(f.get(), picture));
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output, expected_rgb);

  // Width alone can claim more than the lines hold: 8-bit pictures are converted width x height.
  const Bytes wide = make_pcx({.xmax = 99, .ymax = 1, .bytes_per_line = 2}, {});
  outcome = run_until_exit([&] {
    File f = open_bytes(wide);
    exit_on_failure(pcx_read(f.get(), PictureBuffer(picture).first(199)));
  });
  EXPECT_EQ(outcome.status, 1);

  const Bytes indexed = make_pcx({.xmax = 47, .ymax = 749, .bytes_per_line = 48}, {});
  Bytes bytes(48 * 749);
  Palette palette{};
  outcome = run_until_exit([&] {
    File f = open_bytes(indexed);
    exit_on_failure(pcx_read_indexed(f.get(), bytes, palette));
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("needs 36000 entries; its buffer holds 35952"), std::string::npos)
      << outcome.output;
}

TEST(PcxRead, ATruncatedPictureLeavesTheRestAsItWas) {
  const Header header{.xmax = 3, .ymax = 1, .planes = 3, .bytes_per_line = 4};
  for (const Bytes& data : {Bytes{0xC5, 0x11}, Bytes{0xC5, 0x11, 0xC3}}) {
    std::vector<Pixel32> picture(8, kFourth);
    File f = open_bytes(make_pcx(header, data));
    // Running out of data is no failure for the reader.
    EXPECT_TRUE(succeeded(pcx_read(f.get(), picture)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel_red(picture[i]), 0x11) << i;
    EXPECT_EQ(picture[4], kFourth);
    EXPECT_EQ(pixel_green(picture[0]), 0x11);
    EXPECT_EQ(pixel_green(picture[1]), 0);
  }
}

TEST(PcxRead, LibraryReadersFindTheirMember) {
  Bytes library_file;
  const std::vector<Pixel32> source = test_picture();
  Bytes indices(source.size(), 3);
  const Palette palette = test_palette();
  // The indexed picture is stored first and read last, so one lookup must skip a member and the
  // other go back to the start.
  library_append(library_file, "a.pcx", pcx_write_indexed(indices, kWidth, kHeight, palette));
  library_append(library_file, "b.pcx", pcx_write_rgb(source, kWidth, kHeight));
  DataLibrary library;
  EXPECT_TRUE(succeeded(library_open(library, write_temp_file("auto", library_file).c_str())));
  std::vector<Pixel32> picture(source.size());
  EXPECT_TRUE(succeeded(library_read_pcx(library, "b.pcx", picture)));
  EXPECT_EQ(picture, source);
  Bytes bytes(indices.size());
  Palette out{};
  EXPECT_TRUE(succeeded(library_read_pcx_indexed(library, "a.pcx", bytes, out)));
  EXPECT_EQ(bytes, indices);
  EXPECT_EQ(out, palette);
}

TEST(PcxWriter, RefusesDimensionsItCannotStore) {
  const std::vector<Pixel32> pixels(12);
  EXPECT_THROW(pcx_write_rgb(pixels, 4, 4), std::invalid_argument);
  EXPECT_THROW(pcx_write_rgb(pixels, 0, 1), std::invalid_argument);
  EXPECT_THROW(pcx_write_rgb(pixels, 65537, 1), std::invalid_argument);
  EXPECT_THROW(pcx_write_indexed(Bytes(3), 2, 2, Palette{}), std::invalid_argument);
}

}  // namespace
