#include "tools/assets/artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "driver/compose.h"
#include "driver/scenes.h"
#include "image/jpeg.h"
#include "image/library.h"
#include "image/pcx.h"
#include "tests/program_exit_capture.h"
#include "tests/temp_file.h"
#include "tools/assets/art_backgrounds.h"
#include "tools/assets/art_captions.h"
#include "tools/assets/art_strips.h"
#include "tests/library_entries.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { jpeg, pcx_rgb, pcx_paletted, pcx_intensity };

struct Expected {
  const char* name;
  Kind kind;
  int width;
  int height;
};

// Every picture the demo loads, in its load order, with the geometry its effects assume.
constexpr Expected kPictures[] = {
    {"intro.jpg", Kind::jpeg, 640, 400},          {"skyb.jpg", Kind::jpeg, 640, 400},
    {"hda.jpg", Kind::jpeg, 640, 400},            {"pbak.jpg", Kind::jpeg, 640, 400},
    {"esso.jpg", Kind::jpeg, 640, 400},           {"bar.jpg", Kind::jpeg, 640, 400},
    {"sinobj.jpg", Kind::jpeg, 640, 400},         {"huset.jpg", Kind::jpeg, 640, 400},
    {"logo.pcx", Kind::pcx_rgb, 100, 35},         {"name.pcx", Kind::pcx_rgb, 266, 66},
    {"greets.pcx", Kind::pcx_paletted, 640, 1000}, {"credits.pcx", Kind::pcx_paletted, 640, 126},
    {"scroll1.pcx", Kind::pcx_rgb, 2096, 32},     {"scroll2.pcx", Kind::pcx_rgb, 1024, 64},
    {"scroll3.pcx", Kind::pcx_rgb, 1024, 64},     {"kina.pcx", Kind::pcx_intensity, 48, 750},
    {"barnet.pcx", Kind::pcx_intensity, 640, 400},
};

constexpr int kCreditsRowsMax = 163;  // what the demo allocates for the credit pages

int read_u16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// Width, height and component count from a JPEG's frame header (any SOFn marker).
struct JpegFrame {
  int width = 0, height = 0, components = 0;
  bool baseline = false;
};
JpegFrame jpeg_frame(const Bytes& b) {
  std::size_t at = 2;
  while (at + 9 < b.size() && b[at] == 0xFF) {
    const int marker = b[at + 1];
    const std::size_t length = static_cast<std::size_t>(b[at + 2] << 8 | b[at + 3]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return {b[at + 7] << 8 | b[at + 8], b[at + 5] << 8 | b[at + 6], b[at + 9], marker == 0xC0};
    }
    at += 2 + length;
  }
  return {};
}

// Built once for the whole suite: the painting takes a moment.
class ArtworkLibrary : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = new Bytes(library_build());
    entries_ = new std::vector<LibraryEntry>(library_entries(*library_));
  }
  static void TearDownTestSuite() {
    delete entries_;
    delete library_;
  }

  static const LibraryEntry* find(const std::string& name) {
    for (const LibraryEntry& entry : *entries_) {
      if (entry.name == name) return &entry;
    }
    return nullptr;
  }

  // A picture decoded by the engine's own readers from the library file, as the demo reads it.
  static std::vector<Pixel32> read_pixels(const char* name, int width, int height) {
    std::vector<Pixel32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::string file = write_temp_file("auto", *library_).string();
    const ProgramOutcome outcome = run_until_exit([&] {
      DataLibrary library;
      exit_on_failure(library_open(library, file.c_str()));
      if (std::string(name).ends_with(".jpg")) {
        exit_on_failure(library_read_jpeg(library, name, pixels));
      } else {
        exit_on_failure(library_read_pcx(library, name, pixels));
      }
    });
    EXPECT_EQ(outcome.status, std::nullopt) << name << ": " << outcome.output;
    return pixels;
  }

  static Bytes read_bytes(const char* name, int width, int height) {
    Bytes bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Palette palette{};
    const std::string file = write_temp_file("auto", *library_).string();
    const ProgramOutcome outcome = run_until_exit([&] {
      DataLibrary library;
      exit_on_failure(library_open(library, file.c_str()));
      exit_on_failure(library_read_pcx_indexed(library, name, bytes, palette));
    });
    EXPECT_EQ(outcome.status, std::nullopt) << name << ": " << outcome.output;
    return bytes;
  }

  static Bytes* library_;
  static std::vector<LibraryEntry>* entries_;
};

Bytes* ArtworkLibrary::library_ = nullptr;
std::vector<LibraryEntry>* ArtworkLibrary::entries_ = nullptr;

// The asset tool ran in its own process when the build made build/data; the same code in this
// process must give the same bytes.
TEST_F(ArtworkLibrary, IsTheSameOnEveryRun) {
  const Bytes written = read_file_bytes(std::string(DIMSK_DATA_DIR) + "/auto");
  ASSERT_FALSE(written.empty());
  EXPECT_TRUE(written == *library_) << "sizes " << written.size() << " and " << library_->size();
}

TEST_F(ArtworkLibrary, HoldsEveryPictureOnceAtItsSizeAndKind) {
  for (const Expected& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    const auto copies = std::count_if(entries_->begin(), entries_->end(),
                                      [&](const LibraryEntry& e) { return e.name == picture.name; });
    ASSERT_EQ(copies, 1);
    const Bytes& data = find(picture.name)->data;
    if (picture.kind == Kind::jpeg) {
      const JpegFrame frame = jpeg_frame(data);
      EXPECT_EQ(frame.width, picture.width);
      EXPECT_EQ(frame.height, picture.height);
      EXPECT_EQ(frame.components, 3);
      EXPECT_TRUE(frame.baseline);
      const std::vector<Pixel32> pixels = read_pixels(picture.name, picture.width, picture.height);
      EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](Pixel32 p) { return (p & 0xFFFFFF) != 0; }),
                picture.width * picture.height / 2)
          << "mostly black: not painted?";
      continue;
    }
    ASSERT_GE(data.size(), static_cast<std::size_t>(kPcxHeaderSize));
    EXPECT_EQ(data[0], kPcxManufacturer);
    EXPECT_GE(data[1], kPcxMinVersion);
    EXPECT_EQ(data[3], kPcxBitsPerPixel);
    EXPECT_EQ(read_u16(data, 8) - read_u16(data, 4) + 1, picture.width);
    EXPECT_EQ(read_u16(data, 10) - read_u16(data, 6) + 1, picture.height);
    EXPECT_EQ(read_u16(data, 66), picture.width) << "bytes per line";
    EXPECT_EQ(data[65], picture.kind == Kind::pcx_rgb ? 3 : 1) << "planes";
    // The readers refuse a picture larger than its buffer, so reading into exactly the size also
    // proves the header does not claim more.
    if (picture.kind == Kind::pcx_intensity) {
      read_bytes(picture.name, picture.width, picture.height);
    } else {
      read_pixels(picture.name, picture.width, picture.height);
    }
  }
  EXPECT_LE(pages_credits().height, kCreditsRowsMax);
}

TEST_F(ArtworkLibrary, StoresThePicturesOutOfTheirLoadOrder) {
  std::vector<std::ptrdiff_t> positions;
  for (const Expected& picture : kPictures) {
    const LibraryEntry* entry = find(picture.name);
    ASSERT_NE(entry, nullptr) << picture.name;
    positions.push_back(entry - entries_->data());
  }
  EXPECT_FALSE(std::is_sorted(positions.begin(), positions.end()));
}

// The painters' intended shapes against the colour keys, on the pixels as the demo decodes them.
TEST_F(ArtworkLibrary, KeysLeaveOutExactlyWhatThePainterHid) {
  struct Case {
    const char* name;
    KeyedPicture picture;
    CaptionKey key;
    int pages;
    int page_rows;  // the whole height for a single caption
  };
  const Case cases[] = {
      {"logo.pcx", caption_logo(), kLogoCaption.key, 1, kLogoCaption.height},
      {"name.pcx", caption_name(), kNameCaption.key, 1, kNameCaption.height},
      {"greets.pcx", pages_greets(), kGreetsCaption.key, kGreetPages, kGreetsCaption.height},
      {"credits.pcx", pages_credits(), kCreditsCaption.key, kCreditPages, kCreditsCaption.height},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeyedPicture& art = c.picture;
    const std::vector<Pixel32> pixels = read_pixels(c.name, art.width, art.height);
    int mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (caption_key_holds(c.key, pixels[i]) == (art.shown[i] != 0)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);

    const int rows = c.page_rows;
    for (int page = 0; page < c.pages; ++page) {
      SCOPED_TRACE("page " + std::to_string(page));
      auto shown = [&](int x, int y) {
        return art.shown[static_cast<std::size_t>((page * rows + y) * art.width + x)] != 0;
      };
      int count = 0, edge = 0;
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < art.width; ++x) {
          count += shown(x, y);
          const bool border = y == 0 || y == rows - 1 || (c.pages == 1 && (x == 0 || x == art.width - 1));
          edge += border && shown(x, y);
        }
      }
      // Something to read, not a filled block, and nothing touching the edges where a caption
      // would look clipped or a page would bleed into its neighbour.
      EXPECT_GT(count, rows * art.width / 50);
      EXPECT_LT(count, rows * art.width * 3 / 4);
      EXPECT_EQ(edge, 0);
    }
    for (int y = c.pages * rows; y < art.height; ++y) {
      for (int x = 0; x < art.width; ++x) {
        ASSERT_FALSE(art.shown[static_cast<std::size_t>(y * art.width + x)]) << "row " << y << " below the pages";
      }
    }
  }
}

// Sum over the rows of the absolute channel differences between two columns of a strip.
long column_step(const std::vector<Pixel32>& pixels, int width, int rows, int a, int b) {
  long sum = 0;
  for (int y = 0; y < rows; ++y) {
    const Pixel32 p = pixels[static_cast<std::size_t>(y * width + a)];
    const Pixel32 q = pixels[static_cast<std::size_t>(y * width + b)];
    for (int shift = 0; shift <= 16; shift += 8) {
      sum += std::abs(static_cast<int>((p >> shift) & 255u) - static_cast<int>((q >> shift) & 255u));
    }
  }
  return sum;
}

// Where a strip wraps, the step from its last shown column to its first must look like any other
// step in a quiet stretch: no cut letter, no edge of a gradient. The hidden columns must continue
// the loop, so a reader that shows them too would still see no seam.
void expect_seamless(const std::vector<Pixel32>& pixels, int width, int rows, int wrap) {
  for (int x = wrap; x < width; ++x) {
    EXPECT_EQ(column_step(pixels, width, rows, x, x - wrap), 0) << "hidden column " << x;
  }
  std::vector<long> steps;
  for (int x = 0; x + 1 < wrap; ++x) steps.push_back(column_step(pixels, width, rows, x, x + 1));
  std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
  const long median = steps[steps.size() / 2];
  EXPECT_LE(column_step(pixels, width, rows, wrap - 1, 0), median) << "seam step against the median";
  long total = 0;
  for (Pixel32 p : pixels) total += pixel_red(p) + pixel_green(p) + pixel_blue(p);
  EXPECT_GT(total, 0) << "an empty strip is seamless too";
}

TEST_F(ArtworkLibrary, StripsRepeatWithoutASeam) {
  const struct {
    const char* name;
    StripLayout layout;
  } strips[] = {{"scroll1.pcx", kScroll1Strip}, {"scroll2.pcx", kScroll2Strip}, {"scroll3.pcx", kScroll3Strip}};
  for (const auto& strip : strips) {
    SCOPED_TRACE(strip.name);
    const StripLayout& layout = strip.layout;
    expect_seamless(read_pixels(strip.name, layout.row_length, layout.rows), layout.row_length,
                    layout.rows, layout.wrap);
  }
  // The grey strip loops over rows: turned on its side it is a strip like the others.
  const Bytes kina = read_bytes("kina.pcx", kKinaWidth, kKinaHeight);
  std::vector<Pixel32> turned(kina.size());
  for (int row = 0; row < kKinaHeight; ++row) {
    for (int column = 0; column < kKinaWidth; ++column) {
      const std::uint8_t v = kina[static_cast<std::size_t>(row * kKinaWidth + column)];
      turned[static_cast<std::size_t>(column * kKinaHeight + row)] = pixel_rgb(v, v, v);
    }
  }
  SCOPED_TRACE("kina.pcx");
  expect_seamless(turned, kKinaHeight, kKinaWidth, kKinaStrip.rows);
}

// The opening's map: a dawn that breaks at the sun on the horizon and ends in the far corners.
TEST_F(ArtworkLibrary, DissolveMapRevealsFromTheSunOverTheFadeRange) {
  const Bytes map = read_bytes("barnet.pcx", kFrameWidth, kFrameHeight);
  std::array<int, 8> bands{};
  for (std::uint8_t v : map) ++bands[v / 32];
  for (int band : bands) EXPECT_GT(band, kFramePixels / 20) << "every eighth of the range is used";
  // The fade runs from 0 to 160: little shows at its start, most at its peak.
  auto revealed = [&](int fade) {
    return static_cast<double>(std::count_if(map.begin(), map.end(), [&](std::uint8_t v) { return v <= fade; })) /
           kFramePixels;
  };
  EXPECT_LT(revealed(0), 0.05);
  EXPECT_GT(revealed(80), 0.2);
  EXPECT_LT(revealed(80), 0.5);
  EXPECT_GT(revealed(160), 0.7);
  EXPECT_LT(revealed(160), 0.9) << "some of the picture stays in the dark even at the peak";
  auto block_mean = [&](int x0, int y0) {
    long sum = 0;
    for (int y = y0; y < y0 + 40; ++y) {
      for (int x = x0; x < x0 + 40; ++x) sum += map[static_cast<std::size_t>(y * kFrameWidth + x)];
    }
    return sum / 1600;
  };
  const long sun = block_mean(static_cast<int>(kIntroSunX) - 20, static_cast<int>(kIntroHorizon) - 20);
  for (const auto& [x, y] : {std::pair{0, 0}, {600, 0}, {0, 360}, {600, 360}}) {
    EXPECT_LT(sun + 64, block_mean(x, y)) << "corner " << x << "," << y;
  }
}

}  // namespace

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double channel_light(std::uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double luminance(Pixel32 p) {
  return 0.2126 * channel_light(pixel_red(p)) + 0.7152 * channel_light(pixel_green(p)) +
         0.0722 * channel_light(pixel_blue(p));
}
double contrast(Pixel32 a, Pixel32 b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The weight a page has at the top of its fade, as the compositor computes it.
std::uint8_t page_peak_weight() {
  std::uint8_t peak = 0;
  for (float age = 0.0f; age < 1.0f; age += 0.001f) peak = std::max(peak, cue_fade_weight(age));
  return peak;
}

}  // namespace

// At the top of their fade the pages' letters stand at 3 : 1 or more against what lies under
// them where nothing moves: the greetings on the white ground, the credits on the stars picture
// (outside the grey strip's columns). Over a sphere of the greetings no page can do as much.
TEST_F(ArtworkLibrary, PageLettersStandOutOfTheGroundAtTheirPeak) {
  const std::vector<Pixel32> bar = read_pixels("bar.jpg", kFrameWidth, kFrameHeight);
  const std::uint8_t peak = page_peak_weight();
  EXPECT_LT(peak, 129);
  struct Case {
    const char* name;
    KeyedPicture pages;
    int page_rows;
    bool on_white;
  };
  const Case cases[] = {{"greets.pcx", pages_greets(), kGreetsCaption.height, true},
                        {"credits.pcx", pages_credits(), kCreditsCaption.height, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int letters = 0;
    double worst = 1e9;
    for (int row = 0; row < c.pages.height; ++row) {
      for (int x = 0; x < c.pages.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(row * c.pages.width + x);
        if (!c.pages.shown[i]) continue;
        const int y = kCreditsCaption.y + row % c.page_rows;
        if (!c.on_white && x < kKinaStrip.columns) continue;
        const Pixel32 under = c.on_white ? pixel_rgb(255, 255, 255)
                                         : bar[static_cast<std::size_t>(y * kFrameWidth + x)];
        worst = std::min(worst, contrast(blend_pixel(under, c.pages.pixels[i], peak), under));
        ++letters;
      }
    }
    EXPECT_GT(letters, 1000);
    EXPECT_GE(worst, 3.0);
  }
}

// The glow adds one intensity to all three channels of the blobs' picture: a pixel turns white
// only where every channel runs out of room. With blue left out of the picture, white comes only
// where the glow itself is (almost) full, and the swarm stays the brightest thing in the frame.
TEST_F(ArtworkLibrary, BlobsPictureLeavesTheWhiteToTheGlow) {
  const std::vector<Pixel32> pbak = read_pixels("pbak.jpg", kFrameWidth, kFrameHeight);
  // The decoder's ringing leaves a little blue around the brightest specks, nothing more.
  const auto blue = std::count_if(pbak.begin(), pbak.end(), [](Pixel32 p) { return pixel_blue(p) > 12; });
  EXPECT_LT(blue, kFramePixels / 1000) << "white would come where the glow is below 243";
  double brightest = 0.0;
  for (Pixel32 p : pbak) brightest = std::max(brightest, luminance(p));
  EXPECT_LT(brightest, 0.5) << "the blobs' white must outshine the picture";
}
