#include "model/record_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/model_bit_driver.h"

namespace kavri {
namespace {

using testing::ModelBitDriver;

std::vector<uint8_t> repeat(const std::vector<uint8_t>& record, int times) {
  std::vector<uint8_t> data;
  for (int i = 0; i < times; ++i) data.insert(data.end(), record.begin(), record.end());
  return data;
}

TEST(RecordModelTest, ScaledLogWideCoversThirtyTwoBits) {
  ModelBitDriver driver;  // builds the tables
  const uint32_t cases[][2] = {{0, 0},       {1, 0},           {2, 16},         {65535, 255},
                               {65536, 256}, {0xFFFFFF, 383},  {1u << 24, 384}, {0xFFFFFFFF, 511}};
  for (auto& c : cases) EXPECT_EQ(scaledLogWide(c[0]), static_cast<int>(c[1])) << c[0];
}

// Records of distinct bytes: every byte of a record is evidence once it has been seen five times
// at the record distance (and, for short records, also six and seven records back). The first
// confirmed distance wins candidate 1 on the tie of two empty counts and becomes the length on
// its 16th confirmation.
TEST(RecordModelTest, ShortAndLongPeriodsAreFound) {
  for (int length : {5, 15, 16, 37, 300}) {
    ModelBitDriver driver;
    RecordModel model(driver.state());
    std::vector<uint8_t> record(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) record[i] = static_cast<uint8_t>(i < 250 ? i + 1 : 'a');
    const std::vector<uint8_t> data = repeat(record, 8 + 40 / length);

    long firstConfirmation = -1, switched = -1;
    long bitsSeen = 0;
    driver.codeBytes(model, data, [&](int) {
      ASSERT_EQ(driver.inputsAdded(), RecordModel::kInputs);
      ++bitsSeen;
      if (driver.state().bitIndex != 0) return;
      if (firstConfirmation < 0 && model.candidateCount(1) == 1) {
        EXPECT_EQ(model.candidateLength(1), length);
        firstConfirmation = driver.state().position;
      }
      if (switched < 0 && model.recordLength() == length) switched = driver.state().position;
    });
    ASSERT_GE(firstConfirmation, 0) << length;
    EXPECT_EQ(switched - firstConfirmation, 15) << length;
    // Once in use, the length keeps collecting confirmations.
    EXPECT_EQ(model.recordLength(), length);
    EXPECT_GT(model.candidateCount(1), 0) << length;
    // Short distances also ask for the value six and seven records back. A long record's last
    // byte (unique up to 250 bytes) confirms one record early: its first boundary falls at
    // position L, one distance after the 0 that stands for "never seen".
    const long expectedFirst = length <= 15 ? 6L * length + 1 : length <= 250 ? 4L * length : 4L * length + 1;
    EXPECT_EQ(firstConfirmation, expectedFirst) << length;
  }
}

// Evidence that does not count: a run of one value (distance 1), and a distance of 3 without the
// same value 16 and 19 bytes back.
TEST(RecordModelTest, RunsAndUnconfirmedShortDistancesAreNoEvidence) {
  {
    ModelBitDriver driver;
    RecordModel model(driver.state());
    driver.codeBytes(model, std::vector<uint8_t>(2000, 0x20));
    EXPECT_EQ(model.recordLength(), 2);
    EXPECT_EQ(model.candidateCount(1), 0);
    EXPECT_EQ(model.candidateCount(2), 0);
  }
  {
    // 'X' every 3 bytes five times, with fillers that never repeat; 15 and 18 bytes before the
    // last 'X' stand other bytes.
    ModelBitDriver driver;
    RecordModel model(driver.state());
    std::vector<uint8_t> data;
    uint8_t filler = 0x80;
    for (int i = 0; i < 6; ++i) data.push_back(filler++);
    for (int i = 0; i < 5; ++i) {
      data.push_back('X');
      data.push_back(filler++);
      data.push_back(filler++);
    }
    data.push_back(filler++);  // the boundary after the last 'X' is seen one byte later
    driver.codeBytes(model, data);
    EXPECT_EQ(model.candidateCount(1), 0);
    EXPECT_EQ(model.candidateCount(2), 0);
  }
}

// Two candidates: the weaker one is replaced, ties go to candidate 1.
TEST(RecordModelTest, TheWeakerCandidateIsReplaced) {
  ModelBitDriver driver;
  RecordModel model(driver.state());
  // Period 20 first, then period 30 made of other byte values.
  std::vector<uint8_t> first(20), second(30);
  for (int i = 0; i < 20; ++i) first[i] = static_cast<uint8_t>(i + 1);
  for (int i = 0; i < 30; ++i) second[i] = static_cast<uint8_t>(i + 100);
  driver.codeBytes(model, repeat(first, 5));
  EXPECT_EQ(model.candidateLength(1), 20);
  EXPECT_GT(model.candidateCount(1), 1);
  driver.codeBytes(model, repeat(second, 5));
  EXPECT_EQ(model.candidateLength(1), 20);
  EXPECT_EQ(model.candidateLength(2), 30);
}

}  // namespace
}  // namespace kavri
