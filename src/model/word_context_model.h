#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "model/hashed_context_map.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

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
  int predict(MixerInputs& mixer);
  // The same for a run off the main thread: the inputs go to inputs and the map draws its random
  // words from words.
  void predict(InputBuffer& inputs, RandomWords& words);
  // How many random words that predict draws for this bit, or -1 if only the call can tell
  // (HashedContextMap::drawsOfNextCall).
  int drawsOfNextCall(int bit);

  // At the last bit of a byte (bitIndex 7, after predict): asks for the buckets the coming byte
  // start will look up, for both values of the last bit. Changes nothing.
  void prefetchNextByte() const;

  // State after the latest byte start, for inspection: wordHash(0) the word being read,
  // wordHash(1..4) the previous words, most recent first.
  uint32_t wordHash(int i) const { return text_.wordHash[i]; }
  uint32_t letterHash() const { return text_.letterHash; }
  // Context value of slot i before the map spreads it by slot number.
  uint32_t slotContext(int i) const { return slotContext_[i]; }

 private:
  struct TextState {
    uint32_t wordHash[5] = {};
    uint32_t letterHash = 0;
    int32_t lineStart = -2;          // position of the last line feed
    int32_t previousLineStart = -3;  // position of the line feed before it
  };

  void startByte();
  // Takes the last byte of a history that reads like PredictorState into state and writes the
  // contexts of the byte start.
  template <class History>
  static void startByteAt(const History& s, TextState& state, uint32_t* contexts);

  const PredictorState& state_;
  HashedContextMap wordMap_;
  AlignedArray<int32_t> unusedTable_;
  TextState text_;
  uint32_t slotContext_[SLOT_COUNT] = {};
};

}  // namespace kavri
