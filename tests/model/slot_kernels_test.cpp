#include "model/slot_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/probability_tables.h"
#include "model/state_table.h"

namespace kavri {
namespace {

class SlotKernelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
};

TEST_F(SlotKernelsTest, EmptySidesFollowTheStateTable) {
  for (int s = 0; s < 256; ++s) {
    EXPECT_EQ(StateEmptySides[s] & 1, zeroCount(s) == 0 ? 1 : 0) << s;
    EXPECT_EQ(StateEmptySides[s] >> 1, oneCount(s) == 0 ? 1 : 0) << s;
  }
}

TEST_F(SlotKernelsTest, ScalarReferenceKnownValues) {
  constexpr int kLanes = SlotKernels::kLanes;
  struct Case {
    int run, p, state;
    int16_t expected[6];
  } cases[] = {
      // State 0 has seen nothing: both sides empty, so the sided inputs cancel.
      {0, 32768, 0, {0, 0, 1, 0, 128 - 127, 128 - 127}},
      // State 2 has seen only ones (no zeros: z = 1).
      {-256, 64543, 2, {-256, static_cast<int16_t>(logit(64543 >> 4) >> 2), 2 * 252 - 255,
                        static_cast<int16_t>(logit(64543 >> 4) >> 2), 252, -(255 - 252)}},
      // State 1 has seen only zeros (no ones: o = 1).
      {700, 992, 1, {700, static_cast<int16_t>(logit(992 >> 4) >> 2), 2 * 3 - 255,
                     static_cast<int16_t>(-(logit(992 >> 4) >> 2)), -(255 - 3), 3}},
      // State 4 has seen both.
      {5, 40000, 4, {5, static_cast<int16_t>(logit(40000 >> 4) >> 2), 2 * 156 - 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    int16_t run[kLanes] = {};
    SlotPredictions predicted;
    predicted.clear();
    int16_t out[6 * kLanes];
    run[0] = static_cast<int16_t>(c.run);
    predicted.set(0, c.p, static_cast<uint8_t>(c.state), tables::logitTable);
    scalar::slotInputs(run, predicted, 1, out);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(out[j], c.expected[j]) << "state " << c.state << " input " << j;
  }
}

TEST_F(SlotKernelsTest, EveryVersionMatchesTheScalarReference) {
  constexpr int kLanes = SlotKernels::kLanes;
  std::mt19937 random(7);
  const int extremes[] = {0, 1, 15, 16, 255, 256, 4095, 32767, 32768, 65279, 65280, 65535};
  for (int round = 0; round < 2000; ++round) {
    int16_t run[kLanes];
    SlotPredictions predicted;
    for (int i = 0; i < kLanes; ++i) {
      run[i] = static_cast<int16_t>(random() % 2 ? static_cast<int>(random() % 1401) - 700 : static_cast<int16_t>(random()));
      const int p = static_cast<uint16_t>(random() % 4 ? random() : extremes[random() % std::size(extremes)]);
      predicted.set(i, p, static_cast<uint8_t>(random()), tables::logitTable);
    }
    const int count = 1 + round % kLanes;
    int16_t expected[6 * kLanes];
    scalar::slotInputs(run, predicted, count, expected);
    for (const SlotKernels& kernels : availableSlotKernels()) {
      int16_t out[6 * kLanes];
      kernels.slotInputs(run, predicted, count, out);
      for (int j = 0; j < 6 * count; ++j) ASSERT_EQ(out[j], expected[j]) << kernels.name << " count " << count << " at " << j;
      if (count > 8) continue;
      kernels.fewSlotInputs(run, predicted, count, out);
      for (int j = 0; j < 6 * count; ++j) ASSERT_EQ(out[j], expected[j]) << kernels.name << " few, count " << count << " at " << j;
    }
  }
}

// Calls come as a map makes them: a byte's eight bits under the same records, now and then one
// record changed within the byte (another slot's state written over it), so the versions' kept
// confidences are both reused and found stale. Records come from a small pool per byte, with an
// empty one often among them, so that lanes repeat each other as a map's slots do: a version that
// mixed up its lanes' kept records would then find false matches.
TEST_F(SlotKernelsTest, EveryRunInputsVersionMatchesTheScalarReference) {
  constexpr int kLanes = SlotKernels::kLanes;
  std::mt19937 random(11);
  const auto versions = availableSlotKernels();
  std::vector<RunConfidences> known(versions.size()), knownFew(versions.size());
  RunConfidences unused;
  // Counts at both ends, and bytes that half the time agree with the known bits (below).
  auto anyRecord = [&] {
    return RunRecord{static_cast<uint8_t>(random() % 3 ? random() : (random() % 2 ? 0 : 255)), static_cast<uint8_t>(random())};
  };
  RunRecord pool[3];
  RunRecord runs[kLanes];
  for (int round = 0; round < 8000; ++round) {
    const int bits = round % 8;
    const int count = 1 + (round / 8) % kLanes;
    if (bits == 0)
      for (int k = 0; k < 3; ++k) pool[k] = k == 2 && random() % 2 ? RunRecord{} : anyRecord();
    for (int i = 0; i < kLanes; ++i) {
      if (bits != 0 && random() % (4 * kLanes) != 0) continue;
      runs[i] = bits == 0 || random() % 2 ? pool[random() % 3] : anyRecord();
    }
    const int agreeing = runs[round % kLanes].byte;
    const int partial = random() % 2 ? (agreeing + 256) >> (8 - bits) : static_cast<int>((random() % (1u << bits)) | (1u << bits));
    int16_t expected[kLanes];
    scalar::runInputs(runs, bits, partial, count, unused, expected);
    for (size_t v = 0; v < versions.size(); ++v) {
      const SlotKernels& kernels = versions[v];
      int16_t out[kLanes];
      kernels.runInputs(runs, bits, partial, count, known[v], out);
      for (int j = 0; j < count; ++j) ASSERT_EQ(out[j], expected[j]) << kernels.name << " round " << round << " at " << j;
      if (count > 8) continue;
      kernels.fewRunInputs(runs, bits, partial, count, knownFew[v], out);
      for (int j = 0; j < count; ++j) ASSERT_EQ(out[j], expected[j]) << kernels.name << " few, round " << round << " at " << j;
    }
  }
}

TEST_F(SlotKernelsTest, TheFastestVersionIsSelected) {
  auto all = availableSlotKernels();
  ASSERT_FALSE(all.empty());
  EXPECT_STREQ(all.front().name, "scalar");
  EXPECT_EQ(&selectedSlotKernels(), &all.back());
}

}  // namespace
}  // namespace kavri
