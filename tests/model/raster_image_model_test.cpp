#include "model/raster_image_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/model_bit_driver.h"
#include "support/image_builders.h"

namespace kavri {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using testing::ModelBitDriver;
using testing::TiffEntry;

using Bytes = std::vector<uint8_t>;

// A 24-bit BMP with the 54-byte header and rows padded to 4 bytes, as files hold them.
Bytes bmpFile(int32_t width, int32_t height, uint32_t compression = 0, unsigned seed = 1) {
  const uint32_t stride = testing::bmpStride(width);
  const int rows = height < 0 ? -height : height;
  const uint32_t pixelBytes = width > 0 && width < 4096 && rows < 4096 ? stride * static_cast<uint32_t>(rows) : 0;
  Bytes f = testing::bmpHeader<Bytes>(width, height, pixelBytes, compression);
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < pixelBytes; ++i) f.push_back(static_cast<uint8_t>(i % stride / 3 * 4 + random() % 8));
  return f;
}

// A TIFF (see tiffHeader) and then its pixels.
Bytes tiffFile(const std::vector<TiffEntry>& entries, uint32_t pixelBytes, uint32_t directoryOffset = 8,
               bool bigEndian = false) {
  Bytes f = testing::tiffHeader<Bytes>(entries, directoryOffset, bigEndian);
  for (uint32_t i = 0; i < pixelBytes; ++i) f.push_back(static_cast<uint8_t>(i * 7 / 5));
  return f;
}

std::vector<TiffEntry> uncompressedDirectory(uint32_t width, uint32_t height, uint32_t samples, uint32_t compression = 1) {
  const uint32_t pixelsAt = 8 + 2 + 10 * 12 + 4;
  return {{256, 3, 1, width},
          {257, 4, 1, height},
          {258, 3, samples, samples == 1 ? 8u : 200u},
          {259, 3, 1, compression},
          {262, 3, 1, samples == 1 ? 1u : 2u},
          {273, 4, 1, pixelsAt},
          {277, 3, 1, samples},
          {278, 4, 1, height},
          {279, 4, 1, width * height * samples},
          {284, 3, 1, 1}};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct ActivityCase {
  std::string name;
  Bytes data;
  std::string announcement;
  int32_t first, last;  // positions (bytes coded) of the active region, first > last for none
  int rowBytes;
};

constexpr int kLead = 10;  // bytes before each file, so the header is not at position 0

// Runs the model over each case and checks, bit by bit, where it is active, what it returns,
// how many inputs it adds and what it announces.
TEST(RasterImageModelTest, DetectsAnnouncesAndLimitsImages) {
  const Bytes lead(kLead, 0x55);
  const Bytes tail(400, 0x33);
  const int32_t pixelsAt = kLead + 54;
  const int32_t tiffStart = kLead + 4;
  std::vector<TiffEntry> samplesLast = uncompressedDirectory(32, 16, 1);
  samplesLast.erase(samplesLast.begin() + 6);
  samplesLast.push_back({277, 3, 1, 1});  // the directory's last entry is never examined
  std::vector<TiffEntry> longWidth = uncompressedDirectory(16, 8, 3);
  longWidth[0] = {256, 4, 1, 16};

  const std::vector<ActivityCase> cases = {
      // Width 5: the row is counted as 8 pixels, 24 bytes, although the file's rows are 16 bytes.
      {"bmp width 5", concat({lead, bmpFile(5, 4), tail}), "BMP 8x4 ", pixelsAt, pixelsAt + 24 * 4, 24},
      {"bmp width 8", concat({lead, bmpFile(8, 3), tail}), "BMP 8x3 ", pixelsAt, pixelsAt + 24 * 3, 24},
      {"bmp width 1", concat({lead, bmpFile(1, 2), tail}), "BMP 4x2 ", pixelsAt, pixelsAt + 12 * 2, 12},
      // Rows stored top-down: announced, but the end lies before the pixels.
      {"bmp top-down", concat({lead, bmpFile(5, -4), tail}), "BMP 8x-4 ", 1, 0, 0},
      // Too wide or too high: active with the huge row length for the first pixel byte only.
      {"bmp too wide", concat({lead, bmpFile(0x10000, 2), tail}), "", pixelsAt, pixelsAt, 0x30000},
      {"bmp too high", concat({lead, bmpFile(4, 0x10000), tail}), "", pixelsAt, pixelsAt, 12},
      {"bmp compressed", concat({lead, bmpFile(8, 3, 1), tail}), "", 1, 0, 0},
      {"tiff 1 sample", concat({lead, tiffFile(uncompressedDirectory(32, 16, 1), 512), tail}), "TIFF 32x16x1 ",
       tiffStart + 200, tiffStart + 512, 32},
      {"tiff 3 samples", concat({lead, tiffFile(uncompressedDirectory(16, 8, 3), 384), tail}), "TIFF 16x8x3 ",
       tiffStart + 200, tiffStart + 384, 48},
      {"tiff long width", concat({lead, tiffFile(longWidth, 384), tail}), "TIFF 16x8x3 ", tiffStart + 200,
       tiffStart + 384, 48},
      {"tiff big-endian", concat({lead, tiffFile(uncompressedDirectory(32, 16, 1), 512, 8, true), tail}), "", 1, 0, 0},
      {"tiff directory at 16", concat({lead, tiffFile(uncompressedDirectory(32, 16, 1), 512, 16), tail}), "", 1, 0, 0},
      {"tiff compressed", concat({lead, tiffFile(uncompressedDirectory(32, 16, 1, 5), 512), tail}), "", 1, 0, 0},
      {"tiff 2 samples", concat({lead, tiffFile(uncompressedDirectory(32, 16, 2), 1024), tail}), "", 1, 0, 0},
      {"tiff samples last", concat({lead, tiffFile(samplesLast, 512), tail}), "", 1, 0, 0},
      // Ends before the directory is read: nothing to model.
      {"tiff ends early", concat({lead, tiffFile(uncompressedDirectory(10, 10, 1), 100), tail}), "", 1, 0, 0},
  };

  for (const ActivityCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBitDriver driver;
    RasterImageModel model(driver.state());
    const PredictorState& s = driver.state();
    CaptureStdout();
    driver.codeBytes(model, c.data, [&](int result) {
      const int32_t position = s.position;
      const bool expectActive = position == 0 || (position >= c.first && position <= c.last);
      const int expectedResult = position == 0 ? 0 : expectActive ? c.rowBytes : 0;
      ASSERT_EQ(result, expectedResult) << "at " << position << "." << s.bitIndex;
      ASSERT_EQ(driver.inputsAdded(), expectActive ? RasterImageModel::kInputs : 0) << "at " << position;
    });
    EXPECT_EQ(GetCapturedStdout(), c.announcement);
  }
}

// A TIFF that does not qualify, found while an earlier image is still active, is announced and
// leaves the model active with a row length of 0 (the inputs still come, on the general path).
TEST(RasterImageModelTest, RefusedTiffInsideAnActiveImageKeepsItActiveWithRowLengthZero) {
  ModelBitDriver driver;
  RasterImageModel model(driver.state());
  Bytes data = bmpFile(100, 100);
  const int32_t refusedAt = 1000 + 4 + 200;
  const Bytes tiff = tiffFile(uncompressedDirectory(32, 16, 1, 5), 0);
  std::copy(tiff.begin(), tiff.end(), data.begin() + 1000);
  CaptureStdout();
  int resultAfter = -1, inputsAfter = -1;
  driver.codeBytes(model, data, [&](int result) {
    if (driver.state().position == refusedAt + 10) {
      resultAfter = result;
      inputsAfter = driver.inputsAdded();
    }
  });
  EXPECT_EQ(GetCapturedStdout(), "BMP 100x100 TIFF 32x16x1 ");
  EXPECT_EQ(resultAfter, 0);
  EXPECT_EQ(inputsAfter, RasterImageModel::kInputs);
  EXPECT_EQ(model.imageEnd(), 54 + 300 * 100);
}

// The neighbours must be the right ones: a picture whose rows repeat with a slow drift becomes
// cheap once a few rows are known, and stays expensive when the row length is wrong.
TEST(RasterImageModelTest, SmoothPictureIsPredictedFromItsNeighbours) {
  auto costOfPixels = [](int32_t width, int32_t declaredWidth) {
    ModelBitDriver driver;
    RasterImageModel model(driver.state());
    CaptureStdout();
    const int32_t rows = 120;
    Bytes header = bmpFile(declaredWidth, rows);
    header.resize(54);
    driver.codeBytes(model, header);
    const int32_t stride = 3 * width;
    // Columns of random texture that brighten slowly downward: the left neighbour says little,
    // the one above nearly everything.
    std::mt19937 random(5);
    Bytes texture(static_cast<size_t>(stride));
    for (uint8_t& t : texture) t = static_cast<uint8_t>(random() % 128);
    Bytes pixels;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < stride; ++x) pixels.push_back(static_cast<uint8_t>(texture[x] + y * 2));
    driver.resetCost();
    driver.codeBytes(model, pixels);
    GetCapturedStdout();
    return driver.costBits() / static_cast<double>(pixels.size());
  };
  const double asImage = costOfPixels(64, 64);
  // Declared 65 pixels wide: rows of 204 bytes over rows of 192, so "above" is the wrong sample.
  const double misaligned = costOfPixels(64, 65);
  EXPECT_LT(asImage, 4.0);
  EXPECT_LT(asImage * 1.5, misaligned);
}

}  // namespace
}  // namespace kavri
