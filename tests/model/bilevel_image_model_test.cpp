#include "model/bilevel_image_model.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/model_bit_driver.h"

namespace kavri {
namespace {

using testing::ModelBitDriver;

constexpr int kRowBytes = 216;

// A 1-bit picture of rows of 216 bytes: a disc on white with some noise, so every context sees
// both colours.
std::vector<uint8_t> faxPage(int rows, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> page(static_cast<size_t>(rows) * kRowBytes);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < kRowBytes * 8; ++x) {
      int dx = x - 864, dy = y - rows / 2;
      bool black = dx * dx + dy * dy < (rows / 3) * (rows / 3) || random() % 97 == 0;
      if (black) page[static_cast<size_t>(y) * kRowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  return page;
}

TEST(BilevelImageModelTest, ContextsStayInTheirRangesAndThreeInputsEveryBit) {
  ModelBitDriver driver;
  BilevelImageModel model(driver.state());
  std::mt19937 random(7);
  std::vector<uint8_t> data = faxPage(12, 1);
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<uint8_t>(random()));
  data.insert(data.end(), 2000, 0xFF);
  driver.codeBytes(model, data, [&](int) {
    ASSERT_EQ(driver.inputsAdded(), BilevelImageModel::kInputs);
    ASSERT_LT(model.pixelContext(0), 0x100u);
    ASSERT_GE(model.pixelContext(1), 0x100u);
    ASSERT_LT(model.pixelContext(1), 0x200u);
    ASSERT_GE(model.pixelContext(2), 0x200u);
    ASSERT_LT(model.pixelContext(2), 0x200u + 0x10000u);
  });
}

// Bit 0 of the current row's history is the pixel just coded, and bit 8 of the histories of the
// rows above is the pixel straight above the one to be predicted next, one, two and three rows up.
TEST(BilevelImageModelTest, HistoriesLineUpWithThePixelsAbove) {
  ModelBitDriver driver;
  BilevelImageModel model(driver.state());
  const std::vector<uint8_t> page = faxPage(8, 3);
  const PredictorState& s = driver.state();
  int checked = 0;
  driver.codeBytes(model, page, [&](int) {
    if (s.position < 3 * kRowBytes + 2) return;
    const int column = 7 - s.bitIndex;  // the pixel to be predicted next is bit `column` of the current byte
    ASSERT_EQ(model.rowBits(0) & 1, static_cast<uint32_t>(s.lastBit));
    for (int row = 1; row <= 3; ++row) {
      uint32_t above = static_cast<uint32_t>(s.back(row * kRowBytes) >> column) & 1;
      ASSERT_EQ((model.rowBits(row) >> 8) & 1, above) << "row " << row << " at " << s.position;
    }
    ++checked;
  });
  EXPECT_GT(checked, 1000);
}

// The first-context table index packs the three left pixels, three pixels above and two pixels
// two rows up; a page of black pixels fills every one of those bits.
TEST(BilevelImageModelTest, AllBlackPageSetsEveryContextBit) {
  ModelBitDriver driver;
  BilevelImageModel model(driver.state());
  driver.codeBytes(model, std::vector<uint8_t>(4 * kRowBytes, 0xFF));
  EXPECT_EQ(model.pixelContext(0), 0xFFu);
  EXPECT_EQ(model.pixelContext(1), 0x1FFu);
  // 0x3F ^ 0x3FFE ^ 0x7F00 ^ 0xF800
  EXPECT_EQ(model.pixelContext(2), 0x200u + (0x3Fu ^ 0x3FFEu ^ 0x7F00u ^ 0xF800u));
}

}  // namespace
}  // namespace kavri
