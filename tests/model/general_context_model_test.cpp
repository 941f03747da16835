#include <gtest/gtest.h>

#include <cstring>

#include "model/general_context_model.h"
#include "model/history_buffer.h"
#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {

class GeneralContextModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    buildTables();
    HistoryBuffer::create(65536 * 8);
  }
  void SetUp() override {
    predictorState = PredictorState{.history = predictorState.history, .historyMask = predictorState.historyMask};
    std::memset(predictorState.history, 0, predictorState.historySize());
    currentFilterType = 0;
  }
  void TearDown() override {
    MemoryLedger::setMem(65536);
    currentFilterType = 0;
  }
  // Moves the byte state on by one bit as the predictor does.
  static void codeBit(int bit) {
    PredictorState& s = predictorState;
    s.lastBit = bit;
    s.partialByte = 2 * s.partialByte + bit;
    if (s.partialByte >= 256) {
      s.history[static_cast<uint32_t>(s.position++) & s.historyMask] = static_cast<uint8_t>(s.partialByte - 256);
      s.partialByte = 1;
    }
    s.bitIndex = (s.bitIndex + 1) & 7;
  }
  // Codes one bit and runs the general path for it; returns the inputs it added.
  static int predictBit(GeneralContextModel& model, WeightMixer& mixer, int bit) {
    codeBit(bit);
    mixer.learn(bit);
    model.predict(mixer);
    int added = mixer.inputCount();
    mixer.mixOutput();
    return added;
  }
  static void setHistory(const int* bytes, int count) {
    for (int j = 0; j < count; ++j) predictorState.history[j] = static_cast<uint8_t>(bytes[j]);
    predictorState.position = count;
  }
};

TEST_F(GeneralContextModelTest, EveryByteMovesTheOrderHashesOnAsItsValuePlusOne) {
  GeneralContextModel model;
  WeightMixer mixer(400, 1024, 4, 128);
  for (int i = 0; i < 8; ++i) predictBit(model, mixer, 0);  // byte 0
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(model.orderHash(i), 1u) << i;
  for (int i = 7; i >= 0; --i) predictBit(model, mixer, (5 >> i) & 1);
  EXPECT_EQ(model.orderHash(0), 0u);
  EXPECT_EQ(model.orderHash(1), 6u);
  EXPECT_EQ(model.orderHash(2), 257u + 6u);
  // A bit inside a byte leaves them alone.
  predictBit(model, mixer, 1);
  EXPECT_EQ(model.orderHash(1), 6u);
}

TEST_F(GeneralContextModelTest, X86MapRunsOnlyForX86MembersFromMem131072) {
  struct Case {
    int mem, filterType;
    bool expectX86Map;
  } cases[] = {{65536, 1, false}, {131072, 0, false}, {131072, 1, true}};
  for (const Case& c : cases) {
    MemoryLedger::setMem(c.mem);
    currentFilterType = c.filterType;
    GeneralContextModel model;
    WeightMixer mixer(400, 1024, 4, 128);
    int added = 0;
    for (int i = 0; i < 16; ++i) added = predictBit(model, mixer, i & 1);
    EXPECT_EQ(model.hasX86Map(), c.expectX86Map) << c.mem << " type " << c.filterType;
    if (c.mem == 65536) {
      EXPECT_EQ(added, 54 + 3);
    }
  }
}

TEST_F(GeneralContextModelTest, X86MapAdds72Inputs) {
  MemoryLedger::setMem(131072);
  GeneralContextModel model;
  WeightMixer mixer(400, 1024, 4, 128);
  int withoutX86 = predictBit(model, mixer, 1);
  currentFilterType = 1;
  int withX86 = predictBit(model, mixer, 1);
  EXPECT_EQ(withX86 - withoutX86, 72);
}

TEST_F(GeneralContextModelTest, X86ContextsCarryPrefixFlagsAndTheLastByteFromSlot5On) {
  // Oldest first: back(1) is 0x8B, back(2) 0x66, back(3) 0x0F, back(4) 0x67.
  const int bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x67, 0x0F, 0x66, 0x8B};
  setHistory(bytes, 13);
  EXPECT_EQ(GeneralContextModel::x86Context(0), 2u + 4u + (0x8Bu << 4));  // back(0) is still 0
  EXPECT_EQ(GeneralContextModel::x86Context(1), 1u + 12u + (0x66u << 4) + ((0x8Bu & 0xC7) << 12));
  EXPECT_EQ(GeneralContextModel::x86Context(2), 3u + (0x0Fu << 4) + ((0x66u & 0xC7) << 12));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(GeneralContextModel::x86Context(i) >> 20, i > 4 ? 0x8Bu : 0u) << i;
}

}  // namespace
}  // namespace kavri
