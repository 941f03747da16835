#include "model/bit_predictor.h"

#include "model/predictor_state.h"

namespace kavri {

void BitPredictor::update(int bit) {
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
  // Until the models exist every bit is coded at even odds.
  p = 2048;
}

}  // namespace kavri
