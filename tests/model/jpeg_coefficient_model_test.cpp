#include "model/jpeg_coefficient_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/jpeg_test_support.h"

namespace kavri {
namespace {

using JpegCoefficientModelTest = testing::JpegTest;

// Hashes k << 16 all fall into bucket 0 (elements 0..7) with check k.
uint32_t hashWithCheck(uint32_t k) { return k << 16; }

std::vector<int> bucketChecks(JpegCoefficientModel& model) {
  std::vector<int> checks;
  const uint8_t* states = model.coefStates();
  for (int j = 0; j < 8; ++j) checks.push_back(states[9 * j] | (states[9 * j + 1] << 8));
  return checks;
}

TEST_F(JpegCoefficientModelTest, BucketKeepsElementsInOrderOfUse) {
  JpegCoefficientModel model(state());
  uint8_t* states = model.coefStates();
  // Each new context claims the first empty element and moves to the front; giving it a state
  // makes the element occupied.
  for (uint32_t k = 1; k <= 8; ++k) {
    ASSERT_EQ(model.findElement(hashWithCheck(k)), 2u);
    states[2] = static_cast<uint8_t>(10 * k);
    states[3] = static_cast<uint8_t>(k);  // a state further down the element's tree
  }
  EXPECT_EQ(bucketChecks(model), (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1}));

  // Found in the middle: moves to the front with all its states.
  EXPECT_EQ(model.findElement(hashWithCheck(5)), 2u);
  EXPECT_EQ(bucketChecks(model), (std::vector<int>{5, 8, 7, 6, 4, 3, 2, 1}));
  EXPECT_EQ(states[2], 50);
  EXPECT_EQ(states[3], 5);

  // A full bucket drops its last element unless that one has the higher priority than the one
  // before it; the new element has seven zero states.
  model.findElement(hashWithCheck(9));
  EXPECT_EQ(bucketChecks(model), (std::vector<int>{9, 5, 8, 7, 6, 4, 3, 2}));
  for (int b = 2; b < 9; ++b) EXPECT_EQ(states[b], 0);
  states[2] = 1;
  states[9 * 7 + 2] = 200;  // element 7 (check 2) now outranks element 6 (check 3)
  model.findElement(hashWithCheck(10));
  EXPECT_EQ(bucketChecks(model), (std::vector<int>{10, 9, 5, 8, 7, 6, 4, 2}));

  // An element whose own state is 0 counts as empty and is taken over by the next new context.
  EXPECT_EQ(states[2], 0);
  model.findElement(hashWithCheck(11));
  EXPECT_EQ(bucketChecks(model), (std::vector<int>{11, 9, 5, 8, 7, 6, 4, 2}));
}

TEST_F(JpegCoefficientModelTest, OtherBucketsAreAddressedByTheLowHashBits) {
  JpegCoefficientModel model(state());
  const uint32_t mem = static_cast<uint32_t>(MemoryLedger::mem());
  // The bucket starts at (h x 8) mod MEM; byte 2 of its front element is returned.
  EXPECT_EQ(model.findElement(3), 3u * 8 * 9 + 2);
  EXPECT_EQ(model.findElement(mem / 8 - 1), (mem - 8) * 9 + 2);
  EXPECT_EQ(model.findElement(0xFFFFFFFFu), (mem - 8) * 9 + 2);
}

TEST_F(JpegCoefficientModelTest, FirstScanBooksTheModelAndStatesMoveFromTheSecondBit) {
  const std::string jpeg = testing::jpegFixture("gray_444.jpg");
  const size_t componentCount = testing::jpegLayout(jpeg).scanHeader + 4;  // completes the SOS header's fields
  testing::JpegModelHarness harness;
  const int64_t bookedBefore = MemoryLedger::booked();
  harness.feed(jpeg.substr(0, componentCount));
  const int lastByte = static_cast<uint8_t>(jpeg[componentCount]);
  for (int i = 7; i >= 1; --i) harness.bit((lastByte >> i) & 1);
  EXPECT_EQ(harness.model().coefficientModel(), nullptr);
  EXPECT_EQ(MemoryLedger::booked(), bookedBefore);

  // At the byte boundary the scan is located and the model is built and predicts.
  testing::JpegCall first = harness.bit(lastByte & 1);
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.inputs, 1);
  ASSERT_NE(harness.model().coefficientModel(), nullptr);
  const int64_t mem = MemoryLedger::mem();
  const int64_t mixerBooking = (32 * 2 + 64) + (32 * 800 * 2 + 64) + 2 * (4 * 4 + 64) +  // first layer
                               (8 * 2 + 64) + (8 * 2 + 64) + 2 * (4 + 64);               // second layer
  const int64_t expected = (9 * mem + 64) + 2 * (19 * 4 + 64) + 19 * (256 * 2 + 64) + mixerBooking +
                           (1024 * 33 * 2 + 64) + (65536 * 33 * 2 + 64);
  EXPECT_EQ(MemoryLedger::booked() - bookedBefore, expected);

  auto nonZeroStates = [&] {
    JpegCoefficientModel* model = const_cast<JpegCoefficientModel*>(harness.model().coefficientModel());
    int count = 0;
    for (int64_t e = 0; e < mem; ++e)
      for (int b = 2; b < 9; ++b) count += model->coefStates()[9 * e + b] != 0;
    return count;
  };
  EXPECT_EQ(nonZeroStates(), 0);  // the first call has no references to update
  harness.bit(0);
  EXPECT_GT(nonZeroStates(), 0);
  EXPECT_LE(nonZeroStates(), 19);
}

}  // namespace
}  // namespace kavri
