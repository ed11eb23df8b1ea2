/*
 * Builds small data libraries from synthetic pictures and checks what pictures_allocate and
 * pictures_read make of them. The member table drives it all: the encoders turn each entry into a
 * file, write_library packs a leading part of the table, and the tests compare the filled buffers
 * with the same formulas that made the pictures. Calls that may end the program run inside
 * run_until_exit, which hands back the exit status and the output. Allocation comes before reading
 * in each test, since it takes the library's path and the read takes only the pictures.
 */
#include "driver/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/blobs.h"
#include "image/jpeg.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tools/assets/library_writer.h"
#include "tools/assets/pcx_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The kind picks the encoder: JPEG and true-colour PCX give 32-bit pixels, while an indexed PCX
// gives one byte per pixel and carries a palette.
struct Member {
  std::string name;
  int width, height;
  enum Kind { kJpeg, kPcx, kIndexed } kind;
};

// In the order the start-up reads them, with the geometry of each picture.
const Member kMembers[] = {
    {"intro.jpg", 640, 400, Member::kJpeg},   {"skyb.jpg", 640, 400, Member::kJpeg},
    {"hda.jpg", 640, 400, Member::kJpeg},     {"pbak.jpg", 640, 400, Member::kJpeg},
    {"esso.jpg", 640, 400, Member::kJpeg},    {"bar.jpg", 640, 400, Member::kJpeg},
    {"sinobj.jpg", 640, 400, Member::kJpeg},  {"huset.jpg", 640, 400, Member::kJpeg},
    {"logo.pcx", 100, 35, Member::kPcx},      {"name.pcx", 266, 66, Member::kPcx},
    {"greets.pcx", 640, 1000, Member::kPcx},  {"credits.pcx", 640, 163, Member::kPcx},
    {"scroll1.pcx", 2096, 32, Member::kPcx},  {"scroll2.pcx", 1024, 64, Member::kPcx},
    {"scroll3.pcx", 1024, 64, Member::kPcx},  {"kina.pcx", 48, 750, Member::kIndexed},
    {"barnet.pcx", 640, 400, Member::kIndexed},
};
// The tests rely on positions in the table: 0 to 7 are the JPEG backgrounds, 8 to 14 the
// true-colour PCX pictures, 15 and 16 the indexed ones. A new or moved entry needs those ranges
// changed too.
constexpr int kMemberCount = static_cast<int>(std::size(kMembers));

// A colour that tells the members apart, and a pattern that shows misplaced rows.
std::uint8_t tag(int member) { return static_cast<std::uint8_t>(20 + member * 13); }
// Red names the member, green the column and blue the row, the last two modulo 256: in a picture
// of 1000 rows, row 256 looks like row 0.
Pixel32 pcx_pixel(int member, int x, int y) {
  return pixel_rgb(tag(member), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
}
// Shifted by the member's index so that no two members share a palette: the first byte is 15 for
// member 15 and 16 for member 16.
Palette member_palette(int member) {
  Palette palette{};
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i + member);
  return palette;
}

Bytes encode_member(int index) {
  const Member& m = kMembers[index];
  switch (m.kind) {
    case Member::kJpeg: {
      Bytes rgb;
      // One flat colour, because JPEG is lossy and a pattern would not come back exactly enough to
      // compare.
      for (int i = 0; i < m.width * m.height; ++i) rgb.insert(rgb.end(), {tag(index), 128, 64});
      Bytes jpeg;
      EXPECT_TRUE(succeeded(jpeg_write_memory(95, rgb, m.width, m.height, jpeg)));
      return jpeg;
    }
    case Member::kPcx: {
      std::vector<Pixel32> pixels;
      for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) pixels.push_back(pcx_pixel(index, x, y));
      }
      return pcx_write_rgb(pixels, m.width, m.height);
    }
    case Member::kIndexed: {
      Bytes bytes;
      // The byte counts up through the whole picture and wraps at 256, starting at the member's
      // index, so a shifted or skipped byte shows in what follows.
      for (int i = 0; i < m.width * m.height; ++i) bytes.push_back(static_cast<std::uint8_t>(i + index));
      return pcx_write_indexed(bytes, m.width, m.height, member_palette(index));
    }
  }
  return {};
}

// The members are encoded once, on the first call, and kept for the whole run, as several tests
// write many libraries from them. The returned reference stays valid because the vector never
// changes afterwards.
const Bytes& member_file(int index) {
  static const std::vector<Bytes> files = [] {
    std::vector<Bytes> all;
    for (int i = 0; i < kMemberCount; ++i) all.push_back(encode_member(i));
    return all;
  }();
  return files[index];
}

// The first `count` members, stored in the reverse of the reading order.
std::string write_library(int count) {
  Bytes library;
  // Storing them backwards makes a reader that simply follows the file's order fail. A count of 0
  // gives an empty library.
  for (int i = count - 1; i >= 0; --i) library_append(library, kMembers[i].name, member_file(i));
  return write_temp_file("auto", library).string();
}

TEST(PicturesRead, FillsEveryBufferFromItsMember) {
  Pictures pictures;
  pictures_allocate(pictures, write_library(kMemberCount).c_str());
  pictures_read(pictures);

  // Must stand in the order of the member table, as the index also selects the expected tag.
  const std::vector<Pixel32>* backgrounds[] = {&pictures.intro, &pictures.skyb, &pictures.hda,
                                               &pictures.pbak,  &pictures.esso, &pictures.bar,
                                               &pictures.sinobj, &pictures.huset};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kMembers[i].name);
    ASSERT_EQ(backgrounds[i]->size(), 256000u);
    // Samples the first pixel, the start of row 200 (200 * 640 = 128000) and the last one, so a
    // picture decoded only in part is noticed.
    for (Pixel32 p : {backgrounds[i]->front(), (*backgrounds[i])[128000], backgrounds[i]->back()}) {
      EXPECT_NEAR(pixel_red(p), tag(i), 2);  // a flat colour survives JPEG within rounding
      EXPECT_NEAR(pixel_green(p), 128, 2);
    }
  }
  const std::vector<Pixel32>* pcx[] = {&pictures.logo,    &pictures.name,    &pictures.greets,
                                       &pictures.credits, &pictures.scroll1, &pictures.scroll2,
                                       &pictures.scroll3};
  for (int i = 8; i < 15; ++i) {
    const Member& m = kMembers[i];
    SCOPED_TRACE(m.name);
    const std::vector<Pixel32>& picture = *pcx[i - 8];
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(m.width * m.height));
    for (int y = 0; y < m.height; ++y) {
      for (int x = 0; x < m.width; ++x) ASSERT_EQ(picture[y * m.width + x], pcx_pixel(i, x, y));
    }
  }
  ASSERT_EQ(pictures.kina.size(), 48u * 750);
  ASSERT_EQ(pictures.barnet.size(), 640u * 400);
  // The added 15 and 16 are the members' indices, the same shift encode_member used.
  for (std::size_t k = 0; k < pictures.kina.size(); ++k) ASSERT_EQ(pictures.kina[k], (k + 15) & 0xFF);
  for (std::size_t k = 0; k < pictures.barnet.size(); ++k) ASSERT_EQ(pictures.barnet[k], (k + 16) & 0xFF);
  // Both indexed members carry a palette. Member 16 is read after member 15, so its palette,
  // starting at 16 and not 15, must be the one left.
  EXPECT_EQ(pictures.palette, member_palette(16)) << "the shared palette is the last one read";
  ASSERT_EQ(pictures.blob.size(), 65536u);
  // A second table built from the same two profiles serves as the expected value.
  std::vector<std::uint8_t> blob(kBlobPixels);
  blob_table_build(BlobPicture(blob.data(), kBlobPixels), kBlobProfileA, kBlobProfileB);
  EXPECT_EQ(pictures.blob, blob) << "the blob picture is built at allocation";
  EXPECT_EQ(pictures.intensity.size(), 256000u);
}

TEST(PicturesRead, ReadsInItsOwnOrderWhateverTheLibrarysOrder) {
  // With only the first k members present, the first lookup to fail must be that of member k.
  for (int k = 0; k < kMemberCount; ++k) {
    SCOPED_TRACE(k);
    Pictures pictures;
    // Holds members 0 to k - 1. If some later member were read before member k, its name would
    // appear in the message instead, so the runs over all k together pin the whole order. With k =
    // 0 the very first lookup fails.
    const std::string library = write_library(k);
    const ProgramOutcome outcome = run_until_exit([&] {
      pictures_allocate(pictures, library.c_str());
      pictures_read(pictures);
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output,
              "oh no!\nno member named \"" + kMembers[k].name + "\" in the library\n");
  }
}

TEST(PicturesRead, APictureLargerThanItsBufferEndsTheProgram) {
  Bytes library;
  for (int i = 0; i < kMemberCount; ++i) {
    if (kMembers[i].name == "logo.pcx") {
      // One column too wide: 101 * 35 = 3535 pixels for a buffer of 100 * 35 = 3500. The other
      // members stay intact, so only this one can end the run.
      library_append(library, "logo.pcx", pcx_write_rgb(std::vector<Pixel32>(101 * 35), 101, 35));
    } else {
      library_append(library, kMembers[i].name, member_file(i));
    }
  }
  Pictures pictures;
  const std::string file = write_temp_file("auto", library).string();
  const ProgramOutcome outcome = run_until_exit([&] {
    pictures_allocate(pictures, file.c_str());
    pictures_read(pictures);
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("PCX picture of 101 x 35"), std::string::npos) << outcome.output;
}

// A decoding error is no reason to stop: the background keeps the rows decoded before it, libjpeg's
// words go to the error stream, and the other pictures are read.
TEST(PicturesRead, ABackgroundCutOffByADecodingErrorStillLetsTheRunGoOn) {
  // Cut in the middle: the decoder reads on into the next member, whose start-of-image marker
  // stops it.
  const Bytes& whole = member_file(0);
  const Bytes damaged(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  Bytes library;
  library_append(library, kMembers[0].name, damaged);
  for (int i = 1; i < kMemberCount; ++i) library_append(library, kMembers[i].name, member_file(i));
  const std::string file = write_temp_file("auto", library).string();
  DataLibrary direct;
  ASSERT_TRUE(succeeded(library_open(direct, file.c_str())));
  std::vector<Pixel32> intro(kFramePixels);
  // Reading the damaged member directly first yields libjpeg's exact words, which the full run
  // must then repeat on the error stream.
  const Failure failure = library_read_jpeg(direct, kMembers[0].name.c_str(), intro);
  ASSERT_TRUE(failure.usable) << "the member must stop libjpeg, not only make it warn";

  Pictures pictures;
  testing::internal::CaptureStderr();
  const ProgramOutcome outcome = run_until_exit([&] {
    pictures_allocate(pictures, file.c_str());
    pictures_read(pictures);
  });
  const std::string err = testing::internal::GetCapturedStderr();
  // No status means the calls returned without ending the program.
  EXPECT_EQ(outcome.status, std::nullopt) << outcome.output;
  EXPECT_EQ(outcome.output, "");
  EXPECT_NE(err.find(failure.words), std::string::npos) << "libjpeg's words are told: " << err;
  // Lossy: near the member's tag, far from the zero the buffer was allocated with.
  EXPECT_NEAR(pixel_red(pictures.intro.front()), tag(0), 3) << "the rows decoded before it stay";
  // The last index is 255999, which is 255 modulo 256; adding member 16's shift gives 271, stored
  // as 15.
  EXPECT_EQ(pictures.barnet.back(), static_cast<std::uint8_t>(640 * 400 - 1 + 16))
      << "the last picture is read all the same";
}

// The library the asset tool generated for this build, once it holds the pictures.
TEST(PicturesRead, ReadsTheGeneratedLibrary) {
  const std::string file = std::string(DIMSK_DATA_DIR) + "/auto";
  // An empty file only skips the test, but a missing one fails it, as file_size throws then.
  if (std::filesystem::file_size(file) == 0) GTEST_SKIP() << "the generated library is still empty";
  Pictures pictures;
  const ProgramOutcome outcome = run_until_exit([&] {
    pictures_allocate(pictures, file.c_str());
    pictures_read(pictures);
  });
  // Checks only that the read runs to its end; the contents of the generated pictures are not
  // compared.
  EXPECT_EQ(outcome.status, std::nullopt) << outcome.output;
}

}  // namespace
