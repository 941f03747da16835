#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "model/mixer_kernels.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {

class WeightMixerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
};

// What a last-layer mixer must output for these inputs against its weight set 0.
int lastLayerOutput(const WeightMixer& mixer, std::vector<int16_t> inputs) {
  inputs.resize(static_cast<size_t>(mixer.inputCapacity()), 0);
  return logistic(scalar::weightedSum(inputs.data(), mixer.weightSet(0), mixer.inputCapacity()) >> 8);
}

TEST_F(WeightMixerTest, ZeroWeightsOutputHalfFromEverySelection) {
  WeightMixer mixer(10, 4, 3, 0);
  for (int i = 0; i < 10; ++i) mixer.addInput(1000 * (i - 5));
  for (int i = 0; i < 3; ++i) mixer.selectWeightSet(i, 1);
  EXPECT_EQ(mixer.mixOutput(), 2047);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mixer.output(i), 2047) << i;
}

TEST_F(WeightMixerTest, CapacityAndSecondLayerShape) {
  const int cases[][3] = {{1, 8}, {8, 8}, {9, 16}, {400, 400}, {401, 408}};
  for (auto& c : cases) EXPECT_EQ(WeightMixer(c[0], 1, 1, 0).inputCapacity(), c[1]) << c[0];

  EXPECT_EQ(WeightMixer(16, 4, 1, 0).secondLayer(), nullptr);
  WeightMixer mixer(16, 4, 4, 0);
  ASSERT_NE(mixer.secondLayer(), nullptr);
  EXPECT_EQ(mixer.secondLayer()->inputCapacity(), 8);
  EXPECT_EQ(mixer.secondLayer()->secondLayer(), nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mixer.secondLayer()->weightSet(0)[i], 32767);
}

TEST_F(WeightMixerTest, InputsArePaddedWithZerosToAMultipleOf8) {
  // Weights 128 everywhere and a bit of large inputs first, so stale inputs would show.
  WeightMixer mixer(16, 1, 1, 128);
  for (int i = 0; i < 16; ++i) mixer.addInput(2000);
  mixer.selectWeightSet(0, 1);
  mixer.mixOutput();
  mixer.learn(1);

  mixer.addInput(300);
  mixer.addInput(-70);
  mixer.addInput(900);
  mixer.selectWeightSet(0, 1);
  int expected = lastLayerOutput(mixer, {300, -70, 900});
  EXPECT_EQ(mixer.mixOutput(), expected);
  EXPECT_EQ(mixer.inputCount(), 8);
}

TEST_F(WeightMixerTest, InputsBeyondCapacityAreDropped) {
  WeightMixer mixer(10, 1, 1, 64);
  std::vector<int16_t> kept;
  for (int i = 0; i < 27; ++i) {
    int x = 1000 + 37 * i;
    mixer.addInput(x);
    if (i < 16) kept.push_back(static_cast<int16_t>(x));
  }
  EXPECT_EQ(mixer.inputCount(), 16);
  mixer.selectWeightSet(0, 1);
  EXPECT_EQ(mixer.mixOutput(), lastLayerOutput(mixer, kept));
}

TEST_F(WeightMixerTest, InputsAreTruncatedTo16Bits) {
  WeightMixer mixer(8, 1, 1, 256);
  mixer.addInput(65536 + 300);
  mixer.addInput(-65536 - 20);
  mixer.selectWeightSet(0, 1);
  EXPECT_EQ(mixer.mixOutput(), lastLayerOutput(mixer, {300, -20}));
}

TEST_F(WeightMixerTest, ExampleSumGivesLogisticOf4) {
  WeightMixer mixer(8, 1, 2, 128);
  mixer.addInput(256);
  mixer.selectWeightSet(0, 1);
  mixer.mixOutput();
  // 256 * 128 >> 8 = 128, and the first layer scales by >> 5.
  EXPECT_EQ(mixer.output(0), logistic(4));
  EXPECT_EQ(logistic(4), 2063);
}

TEST_F(WeightMixerTest, LastLayerUsesWeightSetZeroButLearnsTheSelectedSet) {
  WeightMixer mixer(8, 3, 1, 0);
  mixer.addInput(500);
  mixer.selectWeightSet(2, 3);
  EXPECT_EQ(mixer.mixOutput(), 2047);
  mixer.learn(1);
  // err = (4096 - 2047) * 7 = 14343; d = ((1000 * 14343) >> 16 + 1) >> 1 = 109.
  EXPECT_EQ(mixer.weightSet(2)[0], 109);
  EXPECT_EQ(mixer.weightSet(0)[0], 0);
}

TEST_F(WeightMixerTest, SelectionOffsetsPickAndMoveOn) {
  WeightMixer mixer(8, 300, 3, 0);
  mixer.selectWeightSet(0, 264);
  EXPECT_EQ(mixer.selectionOffset(), 264);
  mixer.selectWeightSet(5, 10);
  EXPECT_EQ(mixer.selectionOffset(), 274);
  // A selector past its range shares weight sets with the next one.
  mixer.selectWeightSet(12, 4);
  EXPECT_EQ(mixer.selectionOffset(), 278);
  mixer.addInput(800);
  mixer.mixOutput();
  mixer.learn(1);
  for (int set : {0, 269, 286}) EXPECT_NE(mixer.weightSet(set)[0], 0) << set;
  for (int set : {1, 264, 268, 270, 274, 285, 287}) EXPECT_EQ(mixer.weightSet(set)[0], 0) << set;
  // learn clears the offset for the next bit.
  EXPECT_EQ(mixer.selectionOffset(), 0);
  EXPECT_EQ(mixer.inputCount(), 0);
}

TEST_F(WeightMixerTest, OutOfRangeSelectionsStayInsideTheWeights) {
  // More selections than the capacity are dropped, and a set number past the weights uses set 0.
  WeightMixer mixer(8, 4, 2, 0);
  mixer.addInput(800);
  mixer.selectWeightSet(1, 1);
  mixer.selectWeightSet(9, 1);
  mixer.selectWeightSet(2, 1);
  mixer.mixOutput();
  mixer.learn(0);
  EXPECT_LT(mixer.weightSet(1)[0], 0);
  EXPECT_LT(mixer.weightSet(0)[0], 0);
  EXPECT_EQ(mixer.weightSet(2)[0], 0);
  EXPECT_EQ(mixer.weightSet(3)[0], 0);
}

TEST_F(WeightMixerTest, BothLayersLearnTheCodedBit) {
  WeightMixer mixer(8, 2, 2, 8192);
  EXPECT_EQ(mixer.weightSet(0)[0], 8192);
  mixer.learn(1);  // before the first bit: only clears
  EXPECT_EQ(mixer.weightSet(0)[0], 8192);

  mixer.addInput(256);
  mixer.selectWeightSet(0, 1);  // set 0
  mixer.selectWeightSet(0, 1);  // set 1
  int p = mixer.mixOutput();
  // 256 * 8192 >> 8 = 8192, >> 5 = 256: logistic(256) is fixed point 18.
  EXPECT_EQ(mixer.output(0), 2994);
  EXPECT_EQ(mixer.output(1), 2994);
  int q = logit(2994);
  EXPECT_EQ(p, logistic(((2 * q * 32767) >> 8) >> 8));

  mixer.learn(0);
  // err = -2994 * 7 = -20958 for both selections: d = ((512 * -20958) >> 16 + 1) >> 1 = -82.
  for (int set : {0, 1}) {
    EXPECT_EQ(mixer.weightSet(set)[0], 8192 - 82);
    EXPECT_EQ(mixer.weightSet(set)[1], 8192);  // an input of 0 (padding) leaves its weight
  }

  // The second layer learns the same bit at the start of the next mixOutput; its padding
  // inputs 2..7 are 0, so their weights never move.
  const WeightMixer& second = *mixer.secondLayer();
  EXPECT_EQ(second.weightSet(0)[0], 32767);
  mixer.addInput(256);
  mixer.selectWeightSet(1, 1);
  mixer.mixOutput();
  int err = -p * 7;
  int expected = 32767 + ((((2 * q) * err >> 16) + 1) >> 1);
  EXPECT_EQ(second.weightSet(0)[0], expected);
  EXPECT_EQ(second.weightSet(0)[1], expected);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(second.weightSet(0)[i], 32767) << i;
}

TEST_F(WeightMixerTest, EveryKernelSetMixesIdentically) {
  // The predictor's shape over a run of random bits with extreme inputs: all kernel sets must
  // give the same probability at every bit and the same weights at the end.
  std::vector<std::unique_ptr<WeightMixer>> mixers;
  for (const MixerKernels& k : availableMixerKernels()) mixers.push_back(std::make_unique<WeightMixer>(400, 64, 4, 0, k));
  std::mt19937 random(7);
  int bit = 0;
  for (int step = 0; step < 400; ++step) {
    int count = 390 + static_cast<int>(random() % 11);
    std::vector<int> inputs(static_cast<size_t>(count));
    for (int& x : inputs) x = random() % 4 == 0 ? (random() & 1 ? 32767 : -32768) : static_cast<int>(random() % 4095) - 2047;
    int sets[4];
    for (int& s : sets) s = static_cast<int>(random() % 16);
    int first = -1;
    for (auto& mixer : mixers) {
      mixer->learn(bit);
      for (int x : inputs) mixer->addInput(x);
      for (int s : sets) mixer->selectWeightSet(s, 16);
      int p = mixer->mixOutput();
      if (first < 0) first = p;
      ASSERT_EQ(p, first) << "step " << step;
    }
    bit = static_cast<int>(random() & 1);
  }
  for (size_t m = 1; m < mixers.size(); ++m)
    for (int set = 0; set < 64; ++set)
      for (int i = 0; i < 400; ++i) ASSERT_EQ(mixers[m]->weightSet(set)[i], mixers[0]->weightSet(set)[i]);
}

}  // namespace
}  // namespace kavri
