#include <gtest/gtest.h>

#include "model/bucket_table.h"
#include "model/probability_tables.h"

namespace kavri {
namespace {

// 64 bytes: two buckets of eight slots. Hash 1 lands in bucket 1 (slots 8..15) with check 1,
// away from slot 0 of bucket 0, which the first locate closes.
class BucketTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
  // Fills bucket 1 with eight records of checks 100..107 and the given counts.
  void fillBucket(BucketTable& table, const int (&counts)[8]) {
    for (int j = 0; j < 8; ++j) {
      uint8_t* slot = table.slot(8 + j);
      slot[0] = static_cast<uint8_t>(100 + j);
      slot[1] = 0;
      slot[2] = static_cast<uint8_t>(counts[j]);
      slot[3] = static_cast<uint8_t>(j);
    }
  }
  static int check(BucketTable& table, int j) { return table.slot(j)[0] | (table.slot(j)[1] << 8); }
};

TEST_F(BucketTableTest, NewContextsClaimSlotsAndTheLastByteClosesTheCurrentRecord) {
  BucketTable table(64);
  RunRecord first = table.locate(1, 'x');
  EXPECT_EQ(first.count, 0);
  EXPECT_EQ(check(table, 8), 1);
  EXPECT_EQ(table.slot(0)[2], 1) << "the initial record (slot 0 of bucket 0) is closed with the last byte";
  EXPECT_EQ(table.slot(0)[3], 'x');

  // Hash 0x10001 has check 0 (1 ^ 1) and also lands in bucket 1.
  RunRecord second = table.locate(0x10001, 'y');
  EXPECT_EQ(second.count, 0);
  EXPECT_EQ(check(table, 8), 0);
  EXPECT_EQ(check(table, 9), 1);
  EXPECT_EQ(table.slot(9)[2], 1);
  EXPECT_EQ(table.slot(9)[3], 'y');

  // Finding the older context again brings it to the front with its record.
  RunRecord again = table.locate(1, 'z');
  EXPECT_EQ(again.count, 1);
  EXPECT_EQ(again.byte, 'y');
  EXPECT_EQ(check(table, 8), 1);
  EXPECT_EQ(check(table, 9), 0);
  EXPECT_EQ(table.slot(9)[2], 1);
  EXPECT_EQ(table.slot(9)[3], 'z');
  EXPECT_EQ(table.current().byte, 'y');
}

TEST_F(BucketTableTest, FoundRecordMovesToFrontAndTheOthersMoveUp) {
  BucketTable table(64);
  fillBucket(table, {1, 1, 1, 1, 1, 1, 1, 1});
  // Hash 0x10069 lands in bucket 1 with check 0x69 ^ 1 = 104, found in slot 4.
  RunRecord found = table.locate(0x10069, 0);
  EXPECT_EQ(found.byte, 4);
  const int expectedChecks[8] = {104, 100, 101, 102, 103, 105, 106, 107};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(check(table, 8 + j), expectedChecks[j]) << j;
}

TEST_F(BucketTableTest, FullBucketDropsSlot7OrSlot6WhenSlot7HasTheHigherCount) {
  struct Case {
    int counts[8];
    int expectedChecks[8];
  } cases[] = {
      {{9, 9, 9, 9, 9, 9, 5, 3}, {1, 100, 101, 102, 103, 104, 105, 106}},  // slot 7 dropped
      {{9, 9, 9, 9, 9, 9, 5, 5}, {1, 100, 101, 102, 103, 104, 105, 106}},  // a tie drops slot 7
      {{9, 9, 9, 9, 9, 9, 3, 5}, {1, 100, 101, 102, 103, 104, 105, 107}},  // slot 6 dropped
  };
  for (const Case& c : cases) {
    BucketTable table(64);
    fillBucket(table, c.counts);
    RunRecord created = table.locate(1, 0);
    EXPECT_EQ(created.count, 0);
    EXPECT_EQ(created.byte, 0);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(check(table, 8 + j), c.expectedChecks[j]) << j;
  }
}

}  // namespace
}  // namespace kavri
