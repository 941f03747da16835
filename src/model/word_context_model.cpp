/*
 * Turns the text read so far into contexts for the hashed context map. At bit 0 of a byte,
 * startByte folds the last byte into text_ and sets the map's contexts, which must happen before
 * that bit's mixInto. After bit 7, prefetchNextByte runs the same startByteAt on copies of text_,
 * so the buckets it asks for are those the real byte start will use.
 */
#include "model/word_context_model.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/memory_ledger.h"
#include "model/next_byte_view.h"
#include "model/predictor_state.h"

namespace kavri {

WordContextModel::WordContextModel(const PredictorState& state)
    : state_(state),
      wordMap_(static_cast<uint32_t>(MemoryLedger::mem()) * 32, SLOT_COUNT),
      unusedTable_(static_cast<size_t>(MemoryLedger::mem())) {}

int WordContextModel::predict(MixerInputs& mixer) {
  if (state_.bitIndex == 0) startByte();
  wordMap_.mixInto(mixer, state_.lastBit);
  if (state_.bitIndex == 7) prefetchNextByte();
  return 0;
}

void WordContextModel::predict(InputBuffer& inputs, RandomWords& words) {
  if (state_.bitIndex == 0) startByte();
  wordMap_.mixInto(inputs, state_.lastBit, words);
  if (state_.bitIndex == 7) prefetchNextByte();
}

int WordContextModel::drawsOfNextCall(int bit) {
  return wordMap_.drawsOfNextCall(bit);
}

void WordContextModel::prefetchNextByte() const {
  const int possible = state_.possibleLastBits();
  for (int lastBit = 0; lastBit < 2; ++lastBit) {
    if (!(possible >> lastBit & 1)) continue;
    // A fresh copy for each guess: startByteAt changes the state it is given, and text_ must take
    // in each byte just once.
    TextState state = text_;
    uint32_t contexts[SLOT_COUNT];
    startByteAt(NextByteView(state_, lastBit), state, contexts);
    for (int i = 0; i < SLOT_COUNT; ++i) wordMap_.prefetchNextByte(i, contexts[i]);
  }
}

void WordContextModel::startByte() {
  startByteAt(state_, text_, slotContext_);
  for (int i = 0; i < SLOT_COUNT; ++i) wordMap_.setContext(i, slotContext_[i]);
}

template <class History>
void WordContextModel::startByteAt(const History& s, TextState& state, uint32_t* c) {
  uint32_t lastByte = static_cast<uint32_t>(toAsciiLower(s.back(1)));
  uint32_t* w = state.wordHash;
  if (isAsciiLower(static_cast<int>(lastByte)) || lastByte >= 128) {
    w[0] = w[0] * 1052 + lastByte;
    // 15952 is 16 * 997, so each new letter moves the older ones up by 4 bits. After four more
    // letters a letter has left the low 16 bits, after five the low 20.
    state.letterHash = state.letterHash * 15952 + lastByte;
  } else {
    if (w[0] != 0) {
      // Oldest first, so that no hash is overwritten before it moves. The factors build up: a word
      // hashed X becomes 3X, then 15X, 105X and 1155X, which tells its distance in the sums below.
      w[4] = w[3] * 11;
      w[3] = w[2] * 7;
      w[2] = w[1] * 5;
      w[1] = w[0] * 3;
      w[0] = 0;
    }
    if (lastByte == '\n') {
      state.previousLineStart = state.lineStart;
      state.lineStart = positionDistance(s.position, 1);
    }
  }
  uint32_t column = static_cast<uint32_t>(std::min<int32_t>(255, positionDistance(s.position, state.lineStart)));
  uint32_t above = static_cast<uint32_t>(s.at(static_cast<int32_t>(static_cast<uint32_t>(state.previousLineStart) + column)));
  // Read again without case folding: h tells 'A' from 'a' in the last byte, while w[0] does not.
  uint32_t last = static_cast<uint32_t>(s.back(1));
  uint32_t h = w[0] * 271 + last;

  c[0] = h;
  c[1] = w[0];
  c[2] = h + w[1];
  c[3] = w[0] + w[1] * 17;
  c[4] = h + w[2];
  c[5] = h + w[1] + w[2];
  c[6] = h + w[3];
  c[7] = h + w[4];
  c[8] = state.letterHash & 0xFFFF;   // about the last 4 letters
  c[9] = state.letterHash & 0xFFFFF;  // about the last 5 letters
  c[10] = above | column << 8;
  c[11] = last | column << 8;
  c[12] = above | last << 8;
  c[13] = column;
}

}  // namespace kavri
