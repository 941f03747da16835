#include "model/match_predictor.h"

#include <algorithm>

#include "common/compiler.h"
#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "model/mixer_inputs.h"

namespace kavri {

MatchPredictor::MatchPredictor(const PredictorState& state)
    : state_(state),
      positionTable_(static_cast<size_t>(MemoryLedger::mem())), hashMask_(static_cast<uint32_t>(MemoryLedger::mem()) - 1) {}

int MatchPredictor::predict(MixerInputs& mixer) {
  int inputs[2];
  int length = update(inputs);
  mixer.addInput(inputs[0]);
  mixer.addInput(inputs[1]);
  return length;
}

void MatchPredictor::startByte() {
  const PredictorState& s = state_;
  contextHash_ = (contextHash_ * 7976u + static_cast<uint32_t>(s.back(1)) + 1) & hashMask_;
  if (matchLength_ > 0) {
    ++matchLength_;
    matchPointer_ = static_cast<int32_t>(static_cast<uint32_t>(matchPointer_) + 1);
  } else {
    matchPointer_ = positionTable_[contextHash_];
    // Positions are stored from 1 on, so 0 is an empty entry. One a whole history back has been
    // overwritten.
    if (matchPointer_ != 0 && static_cast<int64_t>(s.position) - matchPointer_ < static_cast<int64_t>(s.historySize())) {
      while (matchLength_ < MAX_LENGTH && s.back(matchLength_ + 1) == s.at(matchPointer_ - matchLength_ - 1)) ++matchLength_;
    }
  }
  positionTable_[contextHash_] = s.position;
  reportedLength_ = matchLength_;
}

int MatchPredictor::update(int inputs[2]) {
  const PredictorState& s = state_;
  if (s.bitIndex == 0) startByte();
  int length = std::min(matchLength_, MAX_LENGTH);
  int predicted = s.at(matchPointer_);
  if (length > 0 && s.back(1) == s.at(matchPointer_ - 1) && ((predicted + 256) >> (8 - s.bitIndex)) == s.partialByte) {
    matchLength_ = length;
    int sign = (predicted >> (7 - s.bitIndex)) & 1 ? 1 : -1;
    inputs[0] = sign * 4 * scaledLog(length);
    inputs[1] = sign * 64 * std::min(length, 32);
  } else {
    matchLength_ = 0;
    inputs[0] = 0;
    inputs[1] = 0;
  }
  if (s.bitIndex == 7) {
    // The next byte start writes (and without a match reads) the position table at a hash of the
    // byte now ending, one of two neighbouring entries: asked for now, it waits for no memory.
    const uint32_t lastBits = static_cast<uint32_t>(s.partialByte * 2) & 255;
    prefetchLine(positionTable_.data() + ((contextHash_ * 7976u + lastBits + 1) & hashMask_));
    prefetchLine(positionTable_.data() + ((contextHash_ * 7976u + lastBits + 2) & hashMask_));
  }
  return reportedLength_;
}

}  // namespace kavri
