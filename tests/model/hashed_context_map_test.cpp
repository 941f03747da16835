#include <gtest/gtest.h>

#include "model/hashed_context_map.h"
#include "model/hashing.h"
#include "model/probability_tables.h"
#include "model/state_table.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {

constexpr uint32_t kSlot0 = 15;  // byte 0 of ContextSlot 0 inside a bucket

class HashedContextMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }

  // One mixInto as its owner makes it: the mixer is cleared for each bit.
  int mix(HashedContextMap& map, WeightMixer& mixer, int bit) {
    mixer.learn(0);
    int nonEmpty = map.mixInto(mixer, bit);
    EXPECT_EQ(mixer.inputCount(), 6 * map.slotCount());
    return nonEmpty;
  }
  static int check(uint8_t* bucket, int k) { return bucket[2 * k] | (bucket[2 * k + 1] << 8); }
};

TEST_F(HashedContextMapTest, FirstMixIntoWithoutSetContextLooksUpFromSlot0AndClosesNoRun) {
  HashedContextMap map(4 * 64, 2);
  WeightMixer mixer(12, 1, 1, 0);
  int nonEmpty = mix(map, mixer, 1);
  // Both slots start at slot 0 of bucket 0 and update that byte one after the other: 0 -> 2 -> 6.
  EXPECT_EQ(map.bucket(0)[kSlot0], 6);
  // Contexts are 0, the map's partial byte is now 3: bucket 3, whose slot 0 has the matching check 0.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(map.currentOffset(i), 3 * 64 + kSlot0);
    EXPECT_EQ(map.slotStartOffset(i), 3 * 64 + kSlot0);
    EXPECT_EQ(map.runOffset(i), kSlot0 + 3) << "bitsSinceSet starts at 1, so no run record moves";
  }
  EXPECT_EQ(map.bucket(0)[kSlot0 + 3], 0);
  EXPECT_EQ(nonEmpty, 0);

  // A second call without setContext looks up again (phase 0 follows a call made at bitsSinceSet 1).
  nonEmpty = mix(map, mixer, 0);
  EXPECT_EQ(map.bucket(3)[kSlot0], nextState(nextState(0, 0), 0));
  EXPECT_EQ(map.currentOffset(0), 2 * 64 + kSlot0);  // partial byte 6, bucket 6 & 3
  EXPECT_EQ(nonEmpty, 0);
}

TEST_F(HashedContextMapTest, PhasesAfterSetContextAndANinthCall) {
  // 256 buckets, so every lookup moves to the bucket of the map's new partial byte.
  HashedContextMap map(256 * 64, 1);
  WeightMixer mixer(6, 1, 1, 0);
  const uint32_t hash = 0x12345678;
  const uint32_t context = slotHash(hash, 0);
  map.setContext(0, hash);
  const int bits[9] = {0, 1, 0, 1, 1, 0, 1, 0, 1};
  const int expectedPhases[9] = {0, 1, 0, 1, 2, 0, 1, 2, 0};
  ASSERT_NE(context >> 16, 0u);
  int partial = 1;
  uint32_t slotStart = 0;
  for (int call = 0; call < 9; ++call) {
    partial = 2 * partial + bits[call];
    if (partial >= 256) partial = 1;
    mix(map, mixer, bits[call]);
    switch (expectedPhases[call]) {
      case 0:
        // A fresh bucket protects slot 0 (both recency nibbles are 0), so a new check takes slot 1.
        slotStart = ((context + partial) & 255) * 64 + kSlot0 + 7;
        EXPECT_EQ(map.slotStartOffset(0), slotStart) << "call " << call + 1;
        EXPECT_EQ(map.currentOffset(0), slotStart) << "call " << call + 1;
        break;
      case 1:
        EXPECT_EQ(map.slotStartOffset(0), slotStart) << "call " << call + 1;
        EXPECT_EQ(map.currentOffset(0), slotStart + 1 + (partial & 1)) << "call " << call + 1;
        break;
      case 2:
        EXPECT_EQ(map.slotStartOffset(0), slotStart) << "call " << call + 1;
        EXPECT_EQ(map.currentOffset(0), slotStart + 3 + (partial & 3)) << "call " << call + 1;
        break;
    }
    if (call == 0) {
      EXPECT_EQ(map.runOffset(0), slotStart + 3) << "the run record follows the first lookup";
    }
  }
}

TEST_F(HashedContextMapTest, LookupUsesRecencyThenScanThenReplacesTheWeakestUnprotectedSlot) {
  const uint32_t hash = 77;
  const int target = static_cast<int>(slotHash(hash, 0) >> 16);
  struct Case {
    const char* name;
    int recency;
    int targetSlots;      // bit k set: slot k holds the target check
    int priorities[7];    // byte 0 of each slot
    int expectedSlot;
    int expectedRecency;
  } cases[] = {
      {"most recent hit", 0x53, 1 << 3, {5, 9, 3, 1, 3, 1, 7}, 3, 0x53},
      {"scan hit", 0x53, 1 << 6, {5, 9, 3, 1, 3, 1, 7}, 6, 0x36},
      {"most recent before an earlier duplicate", 0x15, 1 << 2 | 1 << 5, {5, 9, 3, 1, 3, 1, 7}, 5, 0x15},
      {"first of two duplicates", 0x06, 1 << 2 | 1 << 4, {5, 9, 3, 1, 3, 1, 7}, 2, 0x62},
      {"victim skips both recent slots", 0x53, 0, {5, 9, 3, 1, 3, 1, 7}, 2, 0xF2},
      {"first of equal priorities", 0x10, 0, {0, 0, 4, 4, 4, 4, 4}, 2, 0xF2},
      {"second nibble none", 0xF6, 0, {8, 0, 8, 8, 8, 8, 0}, 1, 0xF1},
      {"the last slot", 0x10, 0, {9, 9, 9, 9, 9, 9, 2}, 6, 0xF6},
      {"every priority full", 0x01, 0, {255, 255, 255, 255, 255, 255, 255}, 2, 0xF2},
  };
  for (const Case& c : cases) {
    HashedContextMap map(64, 1);  // one bucket
    WeightMixer mixer(6, 1, 1, 0);
    uint8_t* bucket = map.bucket(0);
    for (int k = 0; k < 7; ++k) {
      int stored = c.targetSlots >> k & 1 ? target : (target ^ (0x100 + k)) & 0xFFFF;
      bucket[2 * k] = static_cast<uint8_t>(stored);
      bucket[2 * k + 1] = static_cast<uint8_t>(stored >> 8);
      for (int j = 0; j < 7; ++j) bucket[kSlot0 + 7 * k + j] = static_cast<uint8_t>(c.priorities[k] + j + 1);
      bucket[kSlot0 + 7 * k] = static_cast<uint8_t>(c.priorities[k]);
    }
    bucket[14] = static_cast<uint8_t>(c.recency);
    map.setContext(0, hash);
    mix(map, mixer, 0);
    uint32_t slot = kSlot0 + 7 * c.expectedSlot;
    EXPECT_EQ(map.currentOffset(0), slot) << c.name;
    EXPECT_EQ(bucket[14], c.expectedRecency) << c.name;
    EXPECT_EQ(check(bucket, c.expectedSlot), target) << c.name;
    if (c.targetSlots == 0) {
      for (int j = 0; j < 7; ++j) EXPECT_EQ(bucket[slot + j], 0) << c.name << " byte " << j;
    } else {
      EXPECT_EQ(bucket[slot + 1], c.priorities[c.expectedSlot] + 2) << c.name << ": a found slot keeps its bytes";
    }
  }
}

TEST_F(HashedContextMapTest, RepeatedByteFillsTheHistoriesOfEveryBit) {
  // Driven as its owner drives it: one call per coded bit, contexts set when a byte completes.
  HashedContextMap map(1 << 14, 2);
  WeightMixer mixer(12, 1, 1, 0);
  const int byte = 0xA5;
  int nonEmpty = 0;
  for (int repeat = 0; repeat < 20; ++repeat) {
    for (int bitIndex = 1; bitIndex <= 8; ++bitIndex) {
      if (bitIndex == 8) {
        map.setContext(0, 1234);
        map.setContext(1, 99);
      }
      int found = mix(map, mixer, (byte >> (8 - bitIndex)) & 1);
      if (repeat == 19) nonEmpty += found;
    }
  }
  EXPECT_EQ(nonEmpty, 2 * 8);
}

}  // namespace
}  // namespace kavri
