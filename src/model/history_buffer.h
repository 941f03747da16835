#pragma once
#include <cstdint>

#include "common/aligned_array.h"

namespace kavri {

// Ring of every byte coded so far (MEM * 8 bytes), seen by the models through PredictorState.
// create() books it and points predictorState at it; it is released at exit.
class HistoryBuffer {
 public:
  static void create(uint32_t size);
};

}  // namespace kavri
