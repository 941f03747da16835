#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "model/hashed_context_map.h"

namespace kavri {

struct PredictorState;
class WeightMixer;

// Contexts of text for one HashedContextMap of 14 slots: the word being read with each of the
// four words before it, the recent letters across word breaks, and the column in the line with
// the byte above it in the previous line. Words are runs of letters (a..z after folding A..Z,
// and every byte from 128 up); any other byte ends a word, and only the first one after a word
// shifts the word history.
class WordContextModel {
 public:
  static constexpr int SLOT_COUNT = 14;

  // Books the map (MEM * 32 bytes of table) and MEM unused 32-bit entries that count toward the
  // model memory as they always have.
  explicit WordContextModel(const PredictorState& state);

  // Called once per bit of the general path. At a byte start (bitIndex 0) it takes in the last
  // byte and sets all 14 contexts; then the map adds its 6 * 14 inputs. Bytes whose start falls
  // on another path are never taken in. Returns 0.
  int predict(WeightMixer& mixer);

  // State after the latest byte start, for inspection: wordHash(0) the word being read,
  // wordHash(1..4) the previous words, most recent first.
  uint32_t wordHash(int i) const { return wordHash_[i]; }
  uint32_t letterHash() const { return letterHash_; }
  // Context value of slot i before the map spreads it by slot number.
  uint32_t slotContext(int i) const { return slotContext_[i]; }

 private:
  void startByte();

  const PredictorState& state_;
  HashedContextMap wordMap_;
  AlignedArray<int32_t> unusedTable_;
  uint32_t wordHash_[5] = {};
  uint32_t letterHash_ = 0;
  int32_t lineStart_ = -2;          // position of the last line feed
  int32_t previousLineStart_ = -3;  // position of the line feed before it
  uint32_t slotContext_[SLOT_COUNT] = {};
};

}  // namespace kavri
