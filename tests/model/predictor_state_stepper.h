#pragma once
#include <cstdint>

#include "model/history_buffer.h"
#include "model/predictor_state.h"

namespace kavri::testing {

// Starts predictorState afresh over an empty history of historySize bytes (a power of two).
inline void resetPredictorState(uint32_t historySize) {
  HistoryBuffer::create(historySize);
  PredictorState& s = predictorState;
  s.lastBit = 0;
  s.partialByte = 1;
  s.bitIndex = 0;
  s.position = 0;
  s.lastFourBytes = 0;
}

// Takes in one coded bit the way the BitPredictor does before it runs the models.
inline void takeBit(int bit) {
  predictorState.takeBit(bit);
}

// Codes byte c most significant bit first; after each bit calls afterBit(), as the predictor
// calls its models.
template <typename AfterBit>
void codeByte(int c, AfterBit afterBit) {
  for (int i = 7; i >= 0; --i) {
    takeBit((c >> i) & 1);
    afterBit();
  }
}

}  // namespace kavri::testing
