#pragma once
#include <cstdint>

#include "model/hashed_context_map.h"
#include "model/predictor_state.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

// Sparse contexts for data with a stride: pairs of bytes 1 to 8 positions back with the bytes
// between them skipped (a wide map of 8 slots) and each of the last 8 bytes alone (a narrow map
// of 8 slots).
class SkipContextModel {
 public:
  static constexpr int SLOT_COUNT = 8;

  // Books the wide map (MEM * 4 bytes of table), then the narrow one (MEM bytes).
  explicit SkipContextModel(const PredictorState& state);

  // Called once per bit of the general path. At a byte start (bitIndex 0) it sets the contexts
  // of both maps; then the wide map and the narrow map add 6 * 8 inputs each, in that order.
  // Returns 0.
  int predict(MixerInputs& mixer);
  // The same for a run off the main thread: the inputs go to inputs and both maps draw their
  // random words from words, the wide map first.
  void predict(InputBuffer& inputs, RandomWords& words);
  // How many random words that predict draws for this bit, or -1 if only the call can tell
  // (HashedContextMap::drawsOfNextCall).
  int drawsOfNextCall(int bit);

  // At the last bit of a byte (bitIndex 7, after predict): asks for the buckets the coming byte
  // start will look up, for both values of the last bit. Changes nothing.
  void prefetchNextByte() const;

  // Context values of the latest byte start before the maps spread them by slot number.
  uint32_t wideContext(int i) const { return wideContext_[i]; }
  uint32_t narrowContext(int i) const { return narrowContext_[i]; }

 private:
  void startByte();
  // The contexts of both maps at a byte start, from a history that reads like PredictorState.
  template <class History>
  static void contextsAt(const History& s, uint32_t* wide, uint32_t* narrow);

  const PredictorState& state_;
  HashedContextMap skipMapWide_;
  HashedContextMap skipMapNarrow_;
  uint32_t wideContext_[SLOT_COUNT] = {};
  uint32_t narrowContext_[SLOT_COUNT] = {};
};

}  // namespace kavri
