#include "model/word_context_model.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/memory_ledger.h"
#include "model/predictor_state.h"

namespace kavri {

WordContextModel::WordContextModel(const PredictorState& state)
    : state_(state),
      wordMap_(static_cast<uint32_t>(MemoryLedger::mem()) * 32, SLOT_COUNT),
      unusedTable_(static_cast<size_t>(MemoryLedger::mem())) {}

int WordContextModel::predict(WeightMixer& mixer) {
  if (state_.bitIndex == 0) startByte();
  wordMap_.mixInto(mixer, state_.lastBit);
  return 0;
}

void WordContextModel::startByte() {
  const PredictorState& s = state_;
  uint32_t lastByte = static_cast<uint32_t>(toAsciiLower(s.back(1)));
  uint32_t* w = wordHash_;
  if (isAsciiLower(static_cast<int>(lastByte)) || lastByte >= 128) {
    w[0] = w[0] * 1052 + lastByte;
    letterHash_ = letterHash_ * 15952 + lastByte;
  } else {
    if (w[0] != 0) {
      w[4] = w[3] * 11;
      w[3] = w[2] * 7;
      w[2] = w[1] * 5;
      w[1] = w[0] * 3;
      w[0] = 0;
    }
    if (lastByte == '\n') {
      previousLineStart_ = lineStart_;
      lineStart_ = positionDistance(s.position, 1);
    }
  }
  uint32_t column = static_cast<uint32_t>(std::min<int32_t>(255, positionDistance(s.position, lineStart_)));
  uint32_t above = static_cast<uint32_t>(s.at(static_cast<int32_t>(static_cast<uint32_t>(previousLineStart_) + column)));
  uint32_t last = static_cast<uint32_t>(s.back(1));
  uint32_t h = w[0] * 271 + last;

  uint32_t* c = slotContext_;
  c[0] = h;
  c[1] = w[0];
  c[2] = h + w[1];
  c[3] = w[0] + w[1] * 17;
  c[4] = h + w[2];
  c[5] = h + w[1] + w[2];
  c[6] = h + w[3];
  c[7] = h + w[4];
  c[8] = letterHash_ & 0xFFFF;    // about the last 4 letters
  c[9] = letterHash_ & 0xFFFFF;   // about the last 5 letters
  c[10] = above | column << 8;
  c[11] = last | column << 8;
  c[12] = above | last << 8;
  c[13] = column;
  for (int i = 0; i < SLOT_COUNT; ++i) wordMap_.setContext(i, c[i]);
}

}  // namespace kavri
