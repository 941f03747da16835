#pragma once
#include <cstdint>

#include "common/aligned_array.h"

namespace kavri {

// Ring of every byte coded so far, seen by the models through PredictorState. Booked when it is
// created, released when its owner (the BitPredictor) ends.
class HistoryBuffer {
 public:
  // size is a power of two (MEM * 8 in a run).
  explicit HistoryBuffer(uint32_t size) : bytes_(size), mask_(size - 1) {}

  uint8_t* data() { return bytes_.data(); }
  uint32_t mask() const { return mask_; }

 private:
  AlignedArray<uint8_t> bytes_;
  uint32_t mask_;
};

}  // namespace kavri
