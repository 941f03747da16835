/*
 * Keeps one program-wide history ring: create allocates it once, resizes it on later calls and
 * publishes its address and mask, so size must be a power of two; an exit handler frees it.
 */
#include "model/history_buffer.h"

#include <cstdlib>

#include "model/predictor_state.h"

namespace kavri {

namespace {
AlignedArray<uint8_t>* storage = nullptr;
void releaseHistory() {
  delete storage;
  storage = nullptr;
  predictorState.history = nullptr;
}
}  // namespace

void HistoryBuffer::create(uint32_t size) {
  if (storage) {
    storage->allocate(size);
  } else {
    storage = new AlignedArray<uint8_t>(size);
    std::atexit(releaseHistory);
  }
  predictorState.history = storage->data();
  predictorState.historyMask = size - 1;
}

}  // namespace kavri
