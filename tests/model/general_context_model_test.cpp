#include <gtest/gtest.h>

#include "common/memory_ledger.h"
#include "model/general_context_model.h"
#include "model/predictor_state.h"
#include "model/predictor_state_stepper.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {

class GeneralContextModelTest : public testing::FreshStateTest {
 protected:
  void TearDown() override { MemoryLedger::setMem(65536); }

  // Codes one bit and runs the general path's own contexts for it (with x86Map when asked), then
  // its selections; returns the inputs they added.
  int predictBit(GeneralContextModel& model, int bit, bool x86 = false) {
    codeBit(bit);
    mixer_.learn(bit);
    model.mixContexts(mixer_);
    if (x86) model.mixX86Contexts(mixer_);
    int added = mixer_.inputCount();
    model.selectWeightSets(mixer_);
    mixer_.mixOutput();
    return added;
  }
  void codeBit(int bit) { stepper().takeBit(bit); }
  void setHistory(const int* bytes, int count) {
    for (int j = 0; j < count; ++j) state().history[j] = static_cast<uint8_t>(bytes[j]);
    state().position = count;
  }

  WeightMixer mixer_{400, 1024, 4, 128};
};

TEST_F(GeneralContextModelTest, EveryByteMovesTheOrderHashesOnAsItsValuePlusOne) {
  GeneralContextModel model(state());
  for (int i = 0; i < 8; ++i) predictBit(model, 0);  // byte 0
  for (int i = 1; i <= 14; ++i) EXPECT_EQ(model.orderHash(i), 1u) << i;
  for (int i = 7; i >= 0; --i) predictBit(model, (5 >> i) & 1);
  EXPECT_EQ(model.orderHash(0), 0u);
  EXPECT_EQ(model.orderHash(1), 6u);
  EXPECT_EQ(model.orderHash(2), 257u + 6u);
  // A bit inside a byte leaves them alone.
  predictBit(model, 1);
  EXPECT_EQ(model.orderHash(1), 6u);
}

TEST_F(GeneralContextModelTest, ContextsAdd57InputsAndX86MapAdds72BookedOnFirstUse) {
  MemoryLedger::setMem(131072);
  GeneralContextModel model(state());
  EXPECT_EQ(predictBit(model, 1), 54 + 3);
  EXPECT_FALSE(model.hasX86Map());
  int64_t before = MemoryLedger::booked();
  EXPECT_EQ(predictBit(model, 1, true), 54 + 3 + 72);
  EXPECT_TRUE(model.hasX86Map());
  EXPECT_GT(MemoryLedger::booked() - before, 131072 * 2);
}

TEST_F(GeneralContextModelTest, X86ContextsCarryPrefixFlagsAndTheLastByteFromSlot5On) {
  GeneralContextModel model(state());
  // Oldest first: back(1) is 0x8B, back(2) 0x66, back(3) 0x0F, back(4) 0x67.
  const int bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0x67, 0x0F, 0x66, 0x8B};
  setHistory(bytes, 13);
  EXPECT_EQ(model.x86Context(0), 2u + 4u + (0x8Bu << 4));  // back(0) is still 0
  EXPECT_EQ(model.x86Context(1), 1u + 12u + (0x66u << 4) + ((0x8Bu & 0xC7) << 12));
  EXPECT_EQ(model.x86Context(2), 3u + (0x0Fu << 4) + ((0x66u & 0xC7) << 12));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(model.x86Context(i) >> 20, i > 4 ? 0x8Bu : 0u) << i;
}

}  // namespace
}  // namespace kavri
