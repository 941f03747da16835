#include "model/skip_context_model.h"

#include "common/memory_ledger.h"
#include "model/predictor_state.h"

namespace kavri {

SkipContextModel::SkipContextModel(const PredictorState& state)
    : state_(state),
      skipMapWide_(static_cast<uint32_t>(MemoryLedger::mem()) * 4, SLOT_COUNT),
      skipMapNarrow_(static_cast<uint32_t>(MemoryLedger::mem()), SLOT_COUNT) {}

int SkipContextModel::predict(WeightMixer& mixer) {
  if (state_.bitIndex == 0) startByte();
  skipMapWide_.mixInto(mixer, state_.lastBit);
  skipMapNarrow_.mixInto(mixer, state_.lastBit);
  return 0;
}

void SkipContextModel::startByte() {
  const PredictorState& s = state_;
  uint32_t b[9];
  for (int i = 1; i <= 8; ++i) b[i] = static_cast<uint32_t>(s.back(i));
  uint32_t recent = s.lastFourBytes;  // b(1) in the low byte up to b(4) in the high byte

  uint32_t* wide = wideContext_;
  wide[0] = recent & 0x00FF00FF;  // b(1), b(3)
  wide[1] = recent & 0xFF0000FF;  // b(1), b(4)
  wide[2] = b[1] | b[5] << 8;
  wide[3] = b[1] | b[6] << 8;
  wide[4] = recent & 0x00FFFF00;  // b(2), b(3)
  wide[5] = recent & 0xFF00FF00;  // b(2), b(4)
  wide[6] = b[3] | b[6] << 8;
  wide[7] = b[4] | b[8] << 8;
  for (int i = 0; i < SLOT_COUNT; ++i) {
    narrowContext_[i] = b[i + 1];
    skipMapWide_.setContext(i, wide[i]);
  }
  for (int i = 0; i < SLOT_COUNT; ++i) skipMapNarrow_.setContext(i, narrowContext_[i]);
}

}  // namespace kavri
