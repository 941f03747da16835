#pragma once
#include <cstdint>

#include "model/predictor_state.h"

namespace kavri {

// The byte history as it will be at the coming byte start if the byte being coded (7 bits known)
// ends in lastBit. It reads like PredictorState, so the models can compute the contexts of the
// next byte early and ask for their buckets before they are needed. Changes nothing.
class NextByteView {
 public:
  NextByteView(const PredictorState& state, int lastBit)
      : state_(state), byte_(((state.partialByte - 128) << 1) | lastBit) {
    position = static_cast<int32_t>(static_cast<uint32_t>(state.position) + 1);
    lastFourBytes = (state.lastFourBytes << 8) | static_cast<uint32_t>(byte_);
  }

  int32_t position;
  uint32_t lastFourBytes;

  int back(int i) const { return i == 1 ? byte_ : state_.back(i - 1); }
  int at(int32_t j) const { return j == state_.position ? byte_ : state_.at(j); }

 private:
  const PredictorState& state_;
  int byte_;
};

}  // namespace kavri
