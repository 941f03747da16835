#include "model/bilevel_image_model.h"

#include "common/compiler.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "model/state_table.h"
#include "model/mixer_inputs.h"

namespace kavri {

BilevelImageModel::BilevelImageModel(const PredictorState& state) : state_(state), pixelStates_(kStateCount) {}

int BilevelImageModel::predict(MixerInputs& mixer) {
  const PredictorState& s = state_;
  const int bit = s.lastBit;
  for (uint32_t context : pixelContext_) pixelStates_[context] = static_cast<uint8_t>(nextState(pixelStates_[context], bit));

  // Pixels are stored most significant bit first; the row above is taken 8 pixels ahead.
  const int shift = 7 - s.bitIndex;
  rowBits_[0] = rowBits_[0] * 2 + static_cast<uint32_t>(bit);
  rowBits_[1] = rowBits_[1] * 2 + static_cast<uint32_t>((s.back(215) >> shift) & 1);
  rowBits_[2] = rowBits_[2] * 2 + static_cast<uint32_t>((s.back(431) >> shift) & 1);
  rowBits_[3] = rowBits_[3] * 2 + static_cast<uint32_t>((s.back(647) >> shift) & 1);

  const uint32_t r0 = rowBits_[0], r1 = rowBits_[1], r2 = rowBits_[2], r3 = rowBits_[3];
  pixelContext_[0] = (r0 & 7) | ((r1 >> 4) & 0x38) | ((r2 >> 3) & 0xC0);
  pixelContext_[1] = 0x100 + ((r0 & 1) | ((r1 >> 4) & 0x3E) | ((r2 >> 2) & 0x40) | ((r3 >> 1) & 0x80));
  pixelContext_[2] = 0x200 + ((r0 & 0x3F) ^ (r1 & 0x3FFE) ^ ((r2 << 2) & 0x7F00) ^ ((r3 << 5) & 0xF800));

  for (int i = 0; i < 3; ++i) {
    pixelMaps_[i].learn(bit);
    int p = pixelMaps_[i].predict(pixelStates_[pixelContext_[i]]);
    mixer.addInput(logit(p >> 4));
  }
  // Context 2 of the next call is known now but for bit 0, the coming bit: each row's new pixel
  // falls under the low zeros of its mask. Its line is one of 1024, so it is asked for early.
  prefetchLine(pixelStates_.data() + 0x200 +
               (((r0 << 1) & 0x3E) ^ ((r1 << 1) & 0x3FFE) ^ ((r2 << 3) & 0x7F00) ^ ((r3 << 6) & 0xF800)));
  return 0;
}

}  // namespace kavri
