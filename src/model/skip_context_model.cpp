/*
 * Predicts from bytes at fixed distances back, using two hashed maps: one keyed by byte pairs, the
 * other by single bytes. At bit 0 startByte fills the context arrays and sets both maps, which
 * then add their inputs on each bit. At bit 7 the same contextsAt is run on the possible next
 * histories to prefetch.
 */
#include "model/skip_context_model.h"

#include "common/memory_ledger.h"
#include "model/next_byte_view.h"
#include "model/predictor_state.h"

namespace kavri {

SkipContextModel::SkipContextModel(const PredictorState& state)
    : state_(state),
      skipMapWide_(static_cast<uint32_t>(MemoryLedger::mem()) * 4, SLOT_COUNT),
      skipMapNarrow_(static_cast<uint32_t>(MemoryLedger::mem()), SLOT_COUNT) {}

int SkipContextModel::predict(MixerInputs& mixer) {
  if (state_.bitIndex == 0) startByte();
  skipMapWide_.mixInto(mixer, state_.lastBit);
  skipMapNarrow_.mixInto(mixer, state_.lastBit);
  if (state_.bitIndex == 7) prefetchNextByte();
  return 0;
}

void SkipContextModel::predict(InputBuffer& inputs, RandomWords& words) {
  if (state_.bitIndex == 0) startByte();
  skipMapWide_.mixInto(inputs, state_.lastBit, words);
  skipMapNarrow_.mixInto(inputs, state_.lastBit, words);
  if (state_.bitIndex == 7) prefetchNextByte();
}

int SkipContextModel::drawsOfNextCall(int bit) {
  int wide = skipMapWide_.drawsOfNextCall(bit);
  int narrow = skipMapNarrow_.drawsOfNextCall(bit);
  // One unknown count makes the sum unknown: 3 and -1 must give -1, not 2.
  return wide < 0 || narrow < 0 ? -1 : wide + narrow;
}

void SkipContextModel::prefetchNextByte() const {
  const int possible = state_.possibleLastBits();
  for (int lastBit = 0; lastBit < 2; ++lastBit) {
    if (!(possible >> lastBit & 1)) continue;
    // Local arrays keep the guesses out of wideContext_ and narrowContext_, which hold the
    // contexts of the latest real byte start.
    uint32_t wide[SLOT_COUNT], narrow[SLOT_COUNT];
    contextsAt(NextByteView(state_, lastBit), wide, narrow);
    for (int i = 0; i < SLOT_COUNT; ++i) {
      skipMapWide_.prefetchNextByte(i, wide[i]);
      skipMapNarrow_.prefetchNextByte(i, narrow[i]);
    }
  }
}

void SkipContextModel::startByte() {
  contextsAt(state_, wideContext_, narrowContext_);
  for (int i = 0; i < SLOT_COUNT; ++i) skipMapWide_.setContext(i, wideContext_[i]);
  for (int i = 0; i < SLOT_COUNT; ++i) skipMapNarrow_.setContext(i, narrowContext_[i]);
}

template <class History>
void SkipContextModel::contextsAt(const History& s, uint32_t* wide, uint32_t* narrow) {
  // Index 0 stays unused so that b[i] is the byte i positions back.
  uint32_t b[9];
  for (int i = 1; i <= 8; ++i) b[i] = static_cast<uint32_t>(s.back(i));
  uint32_t recent = s.lastFourBytes;  // b(1) in the low byte up to b(4) in the high byte

  // The masks pick two bytes at once and leave them in place. With 11, 22, 33, 44 (hex) as the
  // last four bytes, newest first, recent is 0x44332211 and this gives 0x00330011.
  wide[0] = recent & 0x00FF00FF;  // b(1), b(3)
  wide[1] = recent & 0xFF0000FF;  // b(1), b(4)
  wide[2] = b[1] | b[5] << 8;
  wide[3] = b[1] | b[6] << 8;
  wide[4] = recent & 0x00FFFF00;  // b(2), b(3)
  wide[5] = recent & 0xFF00FF00;  // b(2), b(4)
  wide[6] = b[3] | b[6] << 8;
  wide[7] = b[4] | b[8] << 8;
  for (int i = 0; i < SLOT_COUNT; ++i) narrow[i] = b[i + 1];
}

}  // namespace kavri
