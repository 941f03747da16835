#include "model/next_byte_view.h"

#include <gtest/gtest.h>

#include "model/predictor_state_stepper.h"

namespace kavri {
namespace {

// After 7 bits of a byte, the view for each last bit must read exactly as the predictor state
// does once that bit has been coded.
TEST(NextByteView, ReadsAsTheHistoryWillAfterTheLastBit) {
  const int bytes[] = {0x41, 0x00, 0xFF, 0x7E, 0x80};
  for (int coded : bytes) {
    for (int lastBit = 0; lastBit < 2; ++lastBit) {
      testing::StateStepper stepper(64);
      PredictorState& state = stepper.state();
      for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) stepper.codeByte(c, [] {});
      for (int i = 7; i >= 1; --i) stepper.takeBit((coded >> i) & 1);
      ASSERT_EQ(state.bitIndex, 7);
      NextByteView view(state, lastBit);
      const int32_t position = view.position;
      const uint32_t lastFour = view.lastFourBytes;
      int back[12];
      for (int i = 0; i < 12; ++i) back[i] = view.back(i);
      int at[14];
      for (int j = 0; j < 14; ++j) at[j] = view.at(j);

      stepper.takeBit(lastBit);
      EXPECT_EQ(position, state.position);
      EXPECT_EQ(lastFour, state.lastFourBytes);
      for (int i = 0; i < 12; ++i) EXPECT_EQ(back[i], state.back(i)) << coded << " back " << i;
      for (int j = 0; j < 14; ++j) EXPECT_EQ(at[j], state.at(j)) << coded << " at " << j;
    }
  }
}

// Only the last bit of a byte the coder gave, and only where that byte is the one being coded
// (its first 7 bits agree): a stale or unknown byte leaves both outcomes to ask for.
TEST(PredictorState, OnlyAKnownByteOfTheseSevenBitsNarrowsTheLastBit) {
  const struct {
    int knownByte;
    int possible;
  } cases[] = {{-1, 3}, {0x41, 2}, {0x40, 1}, {0xC1, 3}, {0x00, 3}};
  for (const auto& c : cases) {
    testing::StateStepper stepper(64);
    PredictorState& state = stepper.state();
    for (int i = 7; i >= 1; --i) stepper.takeBit((0x41 >> i) & 1);
    state.knownByte = c.knownByte;
    EXPECT_EQ(state.possibleLastBits(), c.possible) << c.knownByte;
  }
}

}  // namespace
}  // namespace kavri
