// Every picture of the generated library, decoded by our readers, equals what independent
// decoders (ImageMagick for PCX, djpeg for JPEG) make of the same member.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "image/jpeg.h"
#include "image/pcx.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tests/library_entries.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Walks the library's entries on its own, without the engine's lookup.
bool ends_with(const std::string& s, const char* suffix) {
  const std::string t = suffix;
  // The length test must come first: s.size() - t.size() is unsigned and would wrap for a name
  // shorter than the suffix. The match is case-sensitive.
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A command that fails is only recorded by EXPECT_EQ and the output is read all the same, so
// callers check the size or the header of what they get.
Bytes run_to_file(const std::string& command, const std::string& output) {
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_file_bytes(output);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// An ASSERT leaves this function, not the test, so the remaining members are still checked.
void check_pcx(const std::string& path, const Bytes& data) {
  ASSERT_GE(data.size(), static_cast<std::size_t>(kPcxHeaderSize));
  // The header stores inclusive corners, low byte first: xmax bytes 7F 02 are 639, and with xmin 0
  // the width is 639 - 0 + 1 = 640.
  const int width = (data[8] | data[9] << 8) - (data[4] | data[5] << 8) + 1;
  const int height = (data[10] | data[11] << 8) - (data[6] | data[7] << 8) + 1;
  const int stride = data[66] | data[67] << 8;
  const std::string rgb = temp_path("magick.rgb").string();
  const Bytes expected =
      run_to_file("convert '" + path + "' -depth 8 'rgb:" + rgb + "'", rgb);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(width) * height * 3);

  // Our reader lays rows stride pixels apart, ImageMagick width pixels apart. The two differ when
  // lines are padded, so each side needs its own index below.
  std::vector<Pixel32> picture(static_cast<std::size_t>(stride) * height);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  EXPECT_TRUE(succeeded(pcx_read(file.get(), picture)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* e = &expected[(static_cast<std::size_t>(y) * width + x) * 3];
      ASSERT_EQ(picture[static_cast<std::size_t>(y) * stride + x], pixel_rgb(e[0], e[1], e[2]))
          << "pixel " << x << ", " << y;
    }
  }
  // pcx_read_indexed refuses plane counts other than one, so the palette check below applies to
  // one-plane pictures alone.
  if (data[65] != 1) return;
  std::vector<std::uint8_t> indices(picture.size());
  Palette palette{};
  // The first reader has moved the stream, so the file is opened again to start at the header;
  // reset then closes the old stream.
  file.reset(std::fopen(path.c_str(), "rb"));
  EXPECT_TRUE(succeeded(pcx_read_indexed(file.get(), indices, palette)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int i = indices[static_cast<std::size_t>(y) * stride + x] * 3;
      const std::uint8_t* e = &expected[(static_cast<std::size_t>(y) * width + x) * 3];
      ASSERT_EQ(pixel_rgb(palette[i], palette[i + 1], palette[i + 2]), pixel_rgb(e[0], e[1], e[2]));
    }
  }
}

void check_jpeg(const std::string& path) {
  const std::string pnm = temp_path("djpeg.pnm").string();
  const Bytes file = run_to_file("djpeg -pnm -outfile '" + pnm + "' '" + path + "'", pnm);
  std::istringstream in(std::string(file.begin(), file.end()));
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Takes the single whitespace byte that ends the PNM header. Skipping whitespace in general
  // could also eat first samples such as 0x0A or 0x20.
  in.get();
  ASSERT_EQ(magic, "P6") << "a colour picture";
  const Bytes expected(file.begin() + in.tellg(), file.end());
  Bytes packed(expected.size());
  ASSERT_TRUE(succeeded(jpeg_read_file(path.c_str(), packed)));
  EXPECT_TRUE(packed == expected) << width << " x " << height;
}

TEST(LibraryMembers, EveryGeneratedPictureAgreesWithIndependentDecoders) {
  const Bytes library = read_file_bytes(std::string(DIMSK_DATA_DIR) + "/auto");
  if (library.empty()) GTEST_SKIP() << "the generated library is still empty";
  int pictures = 0;
  for (const LibraryEntry& entry : library_entries(library)) {
    SCOPED_TRACE(entry.name);
    const bool pcx = ends_with(entry.name, ".pcx");
    if (!pcx && !ends_with(entry.name, ".jpg")) continue;
    const std::string path = write_temp_file(pcx ? "member.pcx" : "member.jpg", entry.data).string();
    if (pcx) {
      check_pcx(path, entry.data);
    } else {
      check_jpeg(path);
    }
    ++pictures;
  }
  // A lower bound lets the library grow, yet stops the test from passing when the loop matched few
  // names or none.
  EXPECT_GE(pictures, 17) << "the run reads nine PCX and eight JPEG pictures";
}

}  // namespace
