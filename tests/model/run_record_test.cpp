#include <gtest/gtest.h>

#include "model/probability_tables.h"
#include "model/run_record.h"

namespace kavri {
namespace {

class RunRecordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
};

TEST_F(RunRecordTest, RunInputFollowsTheRecordedByteWhileItAgrees) {
  struct Case {
    RunRecord record;
    int bits, partial, expected;
  } cases[] = {
      {{3, 0x41}, 0, 1, -8 * 32},            // top bit of 0x41 is 0; scaledLog(4) is 32
      {{3, 0x41}, 1, 3, 0},                  // first bit 1 contradicts the record
      {{3, 0x41}, 1, 2, 8 * 32},             // agrees, next bit of 0x41 is 1
      {{0, 0x41}, 1, 2, 0},                  // no record yet
      {{1, 0xFF}, 7, 0xFF, 8 * 16},          // last bit, scaledLog(2) is 16
      {{255, 0x00}, 7, 0x80, -8 * scaledLog(256)},
      {{255, 0x00}, 7, 0x81, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runInput(c.record, c.bits, c.partial), c.expected)
        << int(c.record.count) << "/" << int(c.record.byte) << " bits " << c.bits << " partial " << c.partial;
}

TEST_F(RunRecordTest, ClosingCountsRunsAndRestartsOnANewByte) {
  struct Case {
    uint8_t count, byte;
    int closedWith;
    uint8_t expectedCount, expectedByte;
  } cases[] = {
      {0, 0, 0, 1, 0},        // an empty record starts a run, even of byte 0
      {0, 7, 7, 1, 7},
      {4, 7, 7, 5, 7},
      {4, 7, 8, 1, 8},
      {255, 9, 9, 255, 9},    // saturates
      {255, 9, 10, 1, 10},
  };
  for (const Case& c : cases) {
    uint8_t stored[2] = {c.count, c.byte};
    closeRunRecord(stored, c.closedWith);
    EXPECT_EQ(stored[0], c.expectedCount);
    EXPECT_EQ(stored[1], c.expectedByte);
  }
}

}  // namespace
}  // namespace kavri
