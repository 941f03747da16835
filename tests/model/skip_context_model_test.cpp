#include "model/skip_context_model.h"

#include <gtest/gtest.h>

#include "common/memory_ledger.h"
#include "model/predictor_state_stepper.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {

class SkipContextModelTest : public testing::FreshStateTest {
 protected:

  // Codes byte c; skipStart leaves out the call after its last bit (another path's byte start).
  void code(SkipContextModel& model, int c, bool skipStart = false) {
    codeByte(c, [&] {
      if (skipStart && state().bitIndex == 0) return;
      mixer_.learn(state().lastBit);
      model.predict(mixer_);
      ASSERT_EQ(mixer_.inputCount(), 2 * 6 * SkipContextModel::SLOT_COUNT);
    });
  }

  WeightMixer mixer_{2 * 6 * SkipContextModel::SLOT_COUNT, 1, 1, 0};
};

TEST_F(SkipContextModelTest, PairsAndSingleBytesUpToEightBack) {
  SkipContextModel model(state());
  for (int c = 1; c <= 8; ++c) code(model, c);
  // b(1) = 8, b(2) = 7, ..., b(8) = 1.
  const uint32_t wide[8] = {0x00060008, 0x05000008, 0x0408, 0x0308, 0x00060700, 0x05000700, 0x0306, 0x0105};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(model.wideContext(i), wide[i]) << i;
    EXPECT_EQ(model.narrowContext(i), static_cast<uint32_t>(8 - i)) << i;
  }
}

TEST_F(SkipContextModelTest, AByteStartedOnAnotherPathKeepsTheOldContexts) {
  SkipContextModel model(state());
  for (int c = 1; c <= 7; ++c) code(model, c);
  code(model, 8, true);
  EXPECT_EQ(model.narrowContext(0), 7u);
  EXPECT_EQ(model.wideContext(7), 0x0004u);  // b(4) = 4 and b(8) = 0, from before the first byte
}

}  // namespace
}  // namespace kavri
