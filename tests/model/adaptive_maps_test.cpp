#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/memory_ledger.h"
#include "model/adaptive_maps.h"
#include "model/probability_tables.h"
#include "model/state_table.h"

namespace kavri {
namespace {

class AdaptiveMapsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
};

TEST_F(AdaptiveMapsTest, HistoryMapInitialValues) {
  HistoryMap map;
  const int cases[][2] = {{0, 32768}, {1, 992}, {2, 64543}, {253, 32768}, {254, 32768}, {255, 32768}};
  for (auto& c : cases) EXPECT_EQ(map.predict(c[0]), c[1]) << c[0];
  // A state that has seen both bits is not scaled: its start is (ones + 1) / (zeros + ones + 2).
  for (int s = 0; s < 253; ++s) {
    int zeros = zeroCount(s), ones = oneCount(s);
    if (zeros > 0 && ones > 0) {
      EXPECT_EQ(map.predict(s), (ones + 1) * 65536 / (zeros + ones + 2)) << s;
    }
  }
}

TEST_F(AdaptiveMapsTest, HistoryMapLearnsTheLastPredictedState) {
  HistoryMap map;
  // Before any predict the map learns state 0; the shift rounds toward minus infinity.
  map.learn(0);
  EXPECT_EQ(map.predict(0), 32640);
  map.learn(1);
  EXPECT_EQ(map.predict(0), 32640 + ((65536 - 32640 + 128) >> 8));
  map.predict(2);
  map.learn(0);
  EXPECT_EQ(map.predict(2), 64543 + ((128 - 64543) >> 8));
  EXPECT_EQ(map.predict(1), 992);
}

TEST_F(AdaptiveMapsTest, HistoryMapStopsAtItsLimits) {
  HistoryMap map;
  int previous = map.predict(1);
  for (int i = 0; i < 3000; ++i) {
    map.learn(0);
    int now = map.predict(1);
    ASSERT_LE(now, previous);
    ASSERT_GE(now, 128);
    previous = now;
  }
  EXPECT_EQ(previous, 128);  // the last steps are 129 -> 128, and 128 stays

  previous = map.predict(2);
  for (int i = 0; i < 3000; ++i) {
    map.learn(1);
    int now = map.predict(2);
    ASSERT_GE(now, previous);  // never wraps past 65535
    previous = now;
  }
  EXPECT_GE(previous, 65409);
  EXPECT_LE(previous, 65535);
}

TEST_F(AdaptiveMapsTest, BankMapsBehaveAndBookAsSeparateHistoryMaps) {
  for (int count : {1, 3, 16}) {
    int64_t before = MemoryLedger::booked();
    auto maps = std::make_unique<HistoryMap[]>(static_cast<size_t>(count));
    const int64_t separateBooking = MemoryLedger::booked() - before;
    before = MemoryLedger::booked();
    HistoryMapBank bank(count);
    EXPECT_EQ(MemoryLedger::booked() - before, separateBooking) << count;

    // The maps learn and predict in turns with states near both ends, so that a map reaching
    // into a neighbour's table would show.
    const HistoryMapBank::View view = bank.view();
    uint32_t random = 12345;
    for (int step = 0; step < 20000; ++step) {
      random = random * 1103515245u + 12345u;
      const int i = static_cast<int>((random >> 8) % static_cast<uint32_t>(count));
      const int bit = static_cast<int>(random >> 31);
      const int nearEnd = static_cast<int>(random >> 17 & 7);
      const int state = (random >> 16 & 1) ? nearEnd : 255 - nearEnd;
      uint16_t* own = view.tableOf(i);
      maps[i].learn(bit);
      view.learn(own, i, bit);
      ASSERT_EQ(view.predict(own, i, state), maps[i].predict(state)) << count << " " << step;
    }
  }
}

TEST_F(AdaptiveMapsTest, NewRefineMapIsTheIdentity) {
  RefineMap map(3);
  for (int cx = 0; cx < 3; ++cx) {
    EXPECT_EQ(map.refine(2047, cx), 2047);
    EXPECT_EQ(map.refine(4095, cx), 4094);
    EXPECT_EQ(map.refine(0, cx), 0);
    // Interpolating between fixed points of the logistic curve stays within 3 of the input.
    for (int p = 0; p < 4096; ++p) ASSERT_LE(std::abs(map.refine(p, cx) - p), 3) << p;
  }
}

TEST_F(AdaptiveMapsTest, RefineMapLearnsTheTwoPointsOfItsContext) {
  RefineMap map(2);
  // Before any refine, learn moves points 0 and 1 of context 0: to 256 and 32 + 256.
  map.learn(1);
  EXPECT_EQ(map.refine(0, 0), (256 * 127 + 288 * 1) >> 11);
  EXPECT_EQ(map.refine(0, 1), 0);
  EXPECT_EQ(map.refine(2047, 0), 2047);
}

TEST_F(AdaptiveMapsTest, RefineMapReachesTheEnds) {
  RefineMap map(2);
  // p = 4094 lies halfway between points 31 and 32; toward a 1 both points reach 65535 exactly
  // (the target is above 65535 so the last steps still move) and stay there.
  for (int i = 0; i < 3000; ++i) {
    map.refine(4094, 1);
    map.learn(1);
  }
  EXPECT_EQ(map.refine(4094, 1), 4095);
  EXPECT_EQ(map.refine(4095, 1), 4095);
  // p = 2 lies halfway between points 0 and 1 (0 and 32 at the start); toward a 0 they stay at 0.
  EXPECT_EQ(map.refine(2, 1), 1);
  for (int i = 0; i < 3000; ++i) {
    map.refine(2, 1);
    map.learn(0);
  }
  EXPECT_EQ(map.refine(2, 1), 0);
  EXPECT_EQ(map.refine(0, 1), 0);
  // The other context is untouched.
  RefineMap fresh(1);
  EXPECT_EQ(map.refine(4094, 0), fresh.refine(4094, 0));
  EXPECT_EQ(map.refine(2, 0), 1);
}

}  // namespace
}  // namespace kavri
