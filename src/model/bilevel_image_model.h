#pragma once
#include <cstdint>

#include "model/adaptive_maps.h"
#include "common/aligned_array.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

// One-bit images with rows of 216 bytes (1728 pixels, a fax scan line). Each pixel is predicted
// from its neighbours in the current row and the three rows above through three bit-history
// tables and three HistoryMaps. It does not look for such images: it runs on every general-path
// bit and the mixer learns when to trust it.
//
// Rows above are read 8 pixels ahead (from back(215), back(431), back(647)), so bit 8 of
// rowBits(1..3) is the pixel straight above, two and three rows up; bit 0 of rowBits(0) is the
// pixel to the left. Bits on which predict is not called are simply missing from the histories.
class BilevelImageModel {
 public:
  static constexpr int kInputs = 3;

  // Books the state table (0x10200 bytes) and then the three HistoryMaps.
  explicit BilevelImageModel(const PredictorState& state);

  // Called once per general-path bit after the predictor state has moved on to the next bit:
  // learns lastBit, shifts in the newest pixels and adds exactly 3 inputs. Returns 0.
  int predict(MixerInputs& mixer);

  // Table index of context i (0..2) for the next bit, and the pixel histories; for inspection.
  uint32_t pixelContext(int i) const { return pixelContext_[i]; }
  uint32_t rowBits(int row) const { return rowBits_[row]; }

 private:
  // Contexts fall in 0..0xFF, 0x100..0x1FF and 0x200..0x200 + 0xFFFF.
  static constexpr uint32_t kStateCount = 0x10200;

  const PredictorState& state_;
  AlignedArray<uint8_t> pixelStates_;
  HistoryMap pixelMaps_[3];
  uint32_t pixelContext_[3] = {0, 0, 0};
  uint32_t rowBits_[4] = {0, 0, 0, 0};
};

}  // namespace kavri
