/*
 * Checks the lookup tables, hashes and bit-history transitions against fixed values, and the
 * random generator against a plain copy of its recurrence. The tables are built once, before the
 * first test, and every test reads them. The generator is global state as well: the damping test
 * draws from it, and the last test sets its counter and then initialises it again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "model/hashing.h"
#include "model/probability_tables.h"
#include "model/state_table.h"

namespace kavri {
namespace {

class TablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
};

TEST_F(TablesTest, LogisticKnownPoints) {
  const int cases[][2] = {{-2048, 0}, {-2047, 1}, {-1, 2043}, {0, 2047}, {1, 2051}, {128, 2549}, {2047, 4094}, {2048, 4095}};
  for (auto& c : cases) EXPECT_EQ(logistic(c[0]), c[1]) << c[0];
  // The table ends where the interpolation turns constant.
  for (int d : {-1000000, -2049, 2049, 1000000, INT32_MIN, INT32_MAX}) EXPECT_EQ(logistic(d), logisticByPoints(d)) << d;
  for (int d = -2100; d <= 2100; ++d) ASSERT_EQ(logistic(d), logisticByPoints(d)) << d;
}

TEST_F(TablesTest, LogitKnownPoints) {
  // Inputs 0 and 1 both give -2047, so logit does not undo logistic exactly: logistic(-2047) is 1,
  // but logistic(-2048) is 0.
  const int cases[][2] = {{0, -2047}, {1, -2047}, {2, -1984}, {2047, 0}, {2048, 1}, {4094, 1984}, {4095, 2047}};
  for (auto& c : cases) EXPECT_EQ(logit(c[0]), c[1]) << c[0];
}

TEST_F(TablesTest, ScaledLogKnownPoints) {
  const int cases[][2] = {{0, 0}, {1, 0}, {2, 16}, {3, 25}, {256, 128}, {4096, 192}, {62759, 255}, {65535, 255}};
  for (auto& c : cases) EXPECT_EQ(scaledLog(c[0]), c[1]) << c[0];
  EXPECT_EQ(scaledLog(62758), 254);
}

TEST_F(TablesTest, HashesKnownValues) {
  EXPECT_EQ(combineHash(0, 0), 0xF9CC97BEu);
  EXPECT_EQ(combineHash(1, 2), 0x0A36D7E9u);
  EXPECT_EQ(combineHash(1, 2, 3), 0x09B30BC4u);
  EXPECT_EQ(slotHash(0, 0), 0u);
  EXPECT_EQ(slotHash(0, 1), 0xCD170001u);
  EXPECT_EQ(slotHash(1, 0), 0xED280FF2u);
}

TEST_F(TablesTest, StateTableShape) {
  EXPECT_EQ(nextState(0, 0), 1);
  EXPECT_EQ(nextState(0, 1), 2);
  EXPECT_EQ(nextState(249, 0), 249);
  EXPECT_EQ(nextState(252, 1), 252);
  EXPECT_EQ(nextState(83, 1), 69);
  // Rows 253 to 255 are all zero, and the next loop shows that no transition from a lower state
  // leads into them.
  for (int s = 253; s < 256; ++s)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(StateTable[s][k], 0);
  for (int s = 0; s < 253; ++s) {
    EXPECT_LT(nextState(s, 0), 253);
    EXPECT_LT(nextState(s, 1), 253);
  }
  for (int s = 0; s < 256; ++s)
    for (int bit = 0; bit < 2; ++bit) EXPECT_EQ(NextStateRows[bit][s], nextState(s, bit)) << s << " " << bit;
}

TEST_F(TablesTest, DampedTransitionOnlyAbove203) {
  for (int s = 0; s < 253; ++s)
    for (int bit = 0; bit < 2; ++bit)
      for (int trial = 0; trial < 20; ++trial) {
        int n = nextState(s, bit), damped = dampedState(n, nextRandom);
        if (n < 204) {
          EXPECT_EQ(damped, n);
        } else {
          // Damping either keeps the state or lowers it by 4, so the smallest affected state, 204,
          // can fall to 200.
          EXPECT_TRUE(damped == n || damped == n - 4);
          EXPECT_GE(damped, 200);
        }
      }
}

TEST_F(TablesTest, DrawnWordsFollowTheLaggedSequenceWordByWord) {
  // From the start, and from a counter that wraps on the way.
  for (uint32_t start : {0u, 0u - 100}) {
    initLaggedRandom();
    // Starting at 2^32 - 100, the counter reaches 0 on the 100th word, inside the block of 100.
    // Masking with 63 stays continuous there because 64 divides 2^32.
    laggedRandom::counter = start;
    uint32_t ring[64];
    std::memcpy(ring, laggedRandom::words, sizeof ring);
    uint32_t c = start;
    auto reference = [&] {
      ++c;
      ring[c & 63] = ring[(c - 24) & 63] ^ ring[(c - 55) & 63];
      return ring[c & 63];
    };
    // Uneven blocks, so that the refills keep words not drawn yet and generate uneven counts.
    for (int round = 0; round < 3; ++round)
      for (int n : {1, 7, 8, 9, 16, 100, 255, 256, 3}) {
        // Reading ahead does not consume the words; takeRandomWords does, so the next block
        // continues where this one ended.
        const uint32_t* words = randomWordsAhead(n);
        for (int k = 0; k < n; ++k) ASSERT_EQ(words[k], reference()) << start << " " << n << " " << k;
        takeRandomWords(n);
      }
  }
  initLaggedRandom();
}

}  // namespace
}  // namespace kavri
