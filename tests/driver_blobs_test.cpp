// Glowing blobs: the blob picture's profile and smoothing, blob drawing and clipping, the quadrant
// echoes and the glow over the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "driver/blobs.h"
#include "driver/compose.h"

namespace {

TEST(BlobTable, ProfileAlongARadius) {
  struct Case {
    int d2;
    int entry;
  };
  // Distances 0, 10, 18, the end of the core at 19, 30, 60, 100, the flat rim from about 121.4 to
  // 128, and the corners beyond.
  const Case cases[] = {{0, 196},    {100, 185}, {324, 163}, {361, 128}, {900, 92}, {3600, 34},
                        {10000, 16}, {14746, 7}, {16384, 7}, {16385, 0}, {32768, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(blob_profile(c.d2, kBlobProfileA, kBlobProfileB), c.entry) << "d2 " << c.d2;
  }
}

TEST(BlobTable, SmoothingPassReadsEntriesItHasAlreadySmoothed) {
  auto table = std::make_unique<std::array<std::uint8_t, kBlobPixels>>();
  table->fill(0);
  const int n = 300;  // row 1, column 44
  (*table)[n] = 255;
  (*table)[44] = 255;  // first row: read as a neighbour, never smoothed itself
  blob_table_smooth(*table);
  EXPECT_EQ((*table)[n - 1], 255 / 4);          // saw the spike not yet smoothed
  EXPECT_EQ((*table)[n], (255 / 4 + 255) / 4);  // left neighbour already smoothed, top is 255
  EXPECT_EQ((*table)[n + 1], ((255 / 4 + 255) / 4) / 4);
  // One row down, both the top and the left neighbour come already smoothed.
  EXPECT_EQ((*table)[n + 255], (255 / 4) / 4);
  EXPECT_EQ((*table)[n + 256], ((255 / 4) / 4 + (255 / 4 + 255) / 4) / 4);
  EXPECT_EQ((*table)[44], 255);
}

TEST(BlobTable, BuildKeepsTheOuterRowsAndSoftensTheCore) {
  auto table = std::make_unique<std::array<std::uint8_t, kBlobPixels>>();
  blob_table_build(*table, kBlobProfileA, kBlobProfileB);
  for (int j = 0; j < 256; ++j) {
    const int dj = (j - 128) * (j - 128);
    ASSERT_EQ((*table)[j], blob_profile(dj + 128 * 128, kBlobProfileA, kBlobProfileB)) << j;
    ASSERT_EQ((*table)[255 * 256 + j], blob_profile(dj + 127 * 127, kBlobProfileA, kBlobProfileB));
  }
  // The step from 163 to 128 at the core's edge is spread over its neighbours.
  const int edge_in = (*table)[128 * 256 + 128 + 18];
  const int edge_out = (*table)[128 * 256 + 128 + 19];
  EXPECT_LT(edge_in, 163);
  EXPECT_GT(edge_out, 128);
  EXPECT_EQ((*table)[200 * 256 + 250], 0);  // a corner, outside the circle
}

class BlobPlane : public ::testing::Test {
 protected:
  std::uint8_t at(int x, int y) const { return (*plane)[y * kFrameWidth + x]; }
  int lit() const {
    return static_cast<int>(std::count_if(plane->begin(), plane->end(), [](auto b) { return b; }));
  }
  std::unique_ptr<std::array<std::uint8_t, kFramePixels>> plane =
      std::make_unique<std::array<std::uint8_t, kFramePixels>>();
  // Entry (row, column) = column; the row lookup is checked through `rows`.
  std::unique_ptr<std::array<std::uint8_t, kBlobPixels>> columns =
      std::make_unique<std::array<std::uint8_t, kBlobPixels>>();
  std::unique_ptr<std::array<std::uint8_t, kBlobPixels>> rows =
      std::make_unique<std::array<std::uint8_t, kBlobPixels>>();

  void SetUp() override {
    plane->fill(0);
    for (int i = 0; i < kBlobPixels; ++i) {
      (*columns)[i] = static_cast<std::uint8_t>(i & 255);
      (*rows)[i] = static_cast<std::uint8_t>(i >> 8);
    }
  }
};

TEST_F(BlobPlane, DrawStepsThroughThePictureInEightEightFixedPoint) {
  struct Case {
    int size;
    int step;
    int half;
  };
  for (const Case& c : {Case{35, 1872, 17}, Case{65, 1008, 32}, Case{50, 1310, 25}}) {
    plane->fill(0);
    blob_draw(300, 200, c.size, *columns, *plane);
    for (int j = 0; j < c.size; ++j) {
      ASSERT_EQ(at(300 + j - c.half, 210), (j * c.step) >> 8) << c.size << " column " << j;
    }
    EXPECT_EQ(at(300 - c.half - 1, 210), 0);
    EXPECT_EQ(at(300 + c.size - c.half, 210), 0);
    plane->fill(0);
    blob_draw(300, 200, c.size, *rows, *plane);
    for (int i = 0; i < c.size; ++i) {
      ASSERT_EQ(at(310, 200 + i - c.half), (i * c.step) >> 8) << c.size << " row " << i;
    }
    EXPECT_EQ(lit(), (c.size - 1) * c.size) << "row 0 and column 0 of the picture are 0 here";
  }
}

TEST_F(BlobPlane, BorderBlobKeepsTheCoordinatesOfTheWholeBlob) {
  auto table = std::make_unique<std::array<std::uint8_t, kBlobPixels>>();
  blob_table_build(*table, kBlobProfileA, kBlobProfileB);
  const int size = 65;
  blob_draw(320, 200, size, *table, *plane);
  const std::vector<std::uint8_t> whole(plane->begin(), plane->end());
  struct Centre {
    int x;
    int y;
  };
  for (const Centre c : {Centre{3, 398}, Centre{637, 1}, Centre{-20, 200}, Centre{660, 420}}) {
    plane->fill(0);
    blob_draw(c.x, c.y, size, *table, *plane);
    int drawn = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const int wx = x - c.x + 320;
        const int wy = y - c.y + 200;
        const bool inside = wx >= 0 && wx < kFrameWidth && wy >= 0 && wy < kFrameHeight;
        const std::uint8_t expected = inside ? whole[wy * kFrameWidth + wx] : 0;
        ASSERT_EQ(at(x, y), expected) << "centre " << c.x << "," << c.y << " at " << x << "," << y;
        drawn += expected != 0;
      }
    }
    if (c.x > 0 && c.x < kFrameWidth) {
      EXPECT_GT(drawn, 0);
    }
  }
  plane->fill(0);
  blob_draw(5000, -5000, size, *table, *plane);
  blob_draw(100, 100, 0, *table, *plane);
  EXPECT_EQ(lit(), 0);
}

TEST_F(BlobPlane, OverlappingBlobsSaturate) {
  auto table = std::make_unique<std::array<std::uint8_t, kBlobPixels>>();
  blob_table_build(*table, kBlobProfileA, kBlobProfileB);
  blob_draw(100, 100, 60, *table, *plane);
  const int single = at(100, 100);
  blob_draw(100, 100, 60, *table, *plane);
  EXPECT_EQ(at(100, 100), std::min(2 * single, 255));
  EXPECT_GT(2 * single, 255) << "fixture: the centre must overflow";
}

TEST_F(BlobPlane, GlowEchoesIntoEveryQuadrantAndEveryQuarterOfIt) {
  auto scratch = std::make_unique<GlowScratch>();
  auto frame = std::make_unique<FrameBuffer>();
  frame->fill(pixel_rgb(10, 20, 250, 0x33));
  (*plane)[120 * kFrameWidth + 200] = 200;
  glow_apply(*plane, *scratch, *frame);

  // The dot itself; its half-strength echo from each of the two passes at half its coordinates in
  // each quadrant; the echo of that echo at a quarter of them in each quarter of each quadrant.
  std::vector<std::uint8_t> expected(kFramePixels, 0);
  expected[120 * kFrameWidth + 200] = 200;
  for (int qx : {0, 320}) {
    for (int qy : {0, 200}) {
      expected[(qy + 60) * kFrameWidth + qx + 100] = 200;
      for (int ex : {0, 320}) {
        for (int ey : {0, 200}) {
          expected[(qy + ey / 2 + 30) * kFrameWidth + qx + ex / 2 + 50] = 50;
        }
      }
    }
  }
  for (int i = 0; i < kFramePixels; ++i) {
    ASSERT_EQ((*plane)[i], expected[i]) << "x " << i % kFrameWidth << " y " << i / kFrameWidth;
    ASSERT_EQ((*frame)[i], add_saturate(pixel_rgb(10, 20, 250), expected[i])) << i;
  }
}

TEST_F(BlobPlane, EchoSamplesEverySecondPixelHalvedAndSaturates) {
  auto source = std::make_unique<std::array<std::uint8_t, kFramePixels>>();
  for (int i = 0; i < kFramePixels; ++i) (*source)[i] = static_cast<std::uint8_t>(i * 31);
  plane->fill(200);
  quadrant_echo(320, 200, *source, *plane);
  for (int i : {0, 1, 57, 199}) {
    for (int j : {0, 1, 160, 319}) {
      const int sampled = (*source)[2 * i * kFrameWidth + 2 * j] >> 1;
      ASSERT_EQ(at(320 + j, 200 + i), std::min(200 + sampled, 255)) << i << " " << j;
    }
  }
  EXPECT_EQ(at(319, 200), 200);
  EXPECT_EQ(at(320, 199), 200);
}

}  // namespace
