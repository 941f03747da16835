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
  PredictorState& s = predictorState;
  s.lastBit = bit;
  s.partialByte = s.partialByte * 2 + bit;
  if (s.partialByte >= 256) {
    int b = s.partialByte - 256;
    s.history[static_cast<uint32_t>(s.position) & s.historyMask] = static_cast<uint8_t>(b);
    ++s.position;
    s.lastFourBytes = (s.lastFourBytes << 8) + static_cast<uint32_t>(b);
    s.partialByte = 1;
  }
  s.bitIndex = (s.bitIndex + 1) & 7;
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
