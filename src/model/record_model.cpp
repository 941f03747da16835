/*
 * Detects a fixed record length from repeating byte distances and turns it into seven contexts for
 * one hashed map. At bit 0 startByte has startByteAt compute the contexts, passes them to the map
 * and only then enters the last byte in the position tables; mixInto follows on each bit. At bit 7
 * the same startByteAt runs ahead to prefetch, so both use one formula.
 */
#include "model/record_model.h"

#include <algorithm>

#include "common/memory_ledger.h"
#include "model/next_byte_view.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"

namespace kavri {

// Shifting x right by 8 or 16 takes 128 or 256 off 16 * log2(x), which is added back. For x =
// 0x1000000, scaledLog(256) = 128 gives 384 = 16 * 24.
int scaledLogWide(uint32_t x) {
  if (x >= (1u << 24)) return scaledLog(static_cast<int>(x >> 16)) + 256;
  if (x >= (1u << 16)) return scaledLog(static_cast<int>(x >> 8)) + 128;
  return scaledLog(static_cast<int>(x));
}

RecordModel::RecordModel(const PredictorState& state)
    : state_(state),
      lastSeen1_(256),
      lastSeen2_(256),
      lastSeen3_(256),
      lastSeen4_(256),
      pairSeen_(65536),
      recordMap_(static_cast<uint32_t>(MemoryLedger::mem()) * 4u, kSlots) {}

int RecordModel::predict(MixerInputs& mixer) {
  if (state_.bitIndex == 0) startByte();
  recordMap_.mixInto(mixer, state_.lastBit);
  if (state_.bitIndex == 7) prefetchNextByte();
  return 0;
}

void RecordModel::predict(InputBuffer& inputs, RandomWords& words) {
  if (state_.bitIndex == 0) startByte();
  recordMap_.mixInto(inputs, state_.lastBit, words);
  if (state_.bitIndex == 7) prefetchNextByte();
}

int RecordModel::drawsOfNextCall(int bit) {
  return recordMap_.drawsOfNextCall(bit);
}

void RecordModel::prefetchNextByte() const {
  const int possible = state_.possibleLastBits();
  for (int lastBit = 0; lastBit < 2; ++lastBit) {
    if (!(possible >> lastBit & 1)) continue;
    // Works on a copy because startByteAt advances the detector, and a guessed last bit must not
    // count as a confirmation.
    LengthState lengths = lengths_;
    uint32_t contexts[kSlots];
    startByteAt(NextByteView(state_, lastBit), lengths, contexts);
    for (int i = 0; i < kSlots; ++i) recordMap_.prefetchNextByte(i, contexts[i]);
  }
}

void RecordModel::startByte() {
  const PredictorState& s = state_;
  uint32_t contexts[kSlots];
  startByteAt(s, lengths_, contexts);
  for (int i = 0; i < kSlots; ++i) recordMap_.setContext(i, contexts[i]);

  // The tables change only after the contexts are computed; otherwise the last byte would find
  // itself and both distances would be 0. Copying starts at the oldest table so that no position
  // is lost.
  const int position = s.position;
  const int lastByte = s.back(1);
  const uint32_t lastPair = s.lastFourBytes & 0xFFFF;
  lastSeen4_[lastByte] = lastSeen3_[lastByte];
  lastSeen3_[lastByte] = lastSeen2_[lastByte];
  lastSeen2_[lastByte] = lastSeen1_[lastByte];
  lastSeen1_[lastByte] = position;
  pairSeen_[lastPair] = position;
}

template <class History>
void RecordModel::startByteAt(const History& s, LengthState& lengths, uint32_t* contexts) const {
  const int position = s.position;
  const int lastByte = s.back(1);
  const uint32_t lastPair = s.lastFourBytes & 0xFFFF;

  // Five occurrences of one value at one distance r; short distances need two more behind them.
  const int r = positionDistance(position, lastSeen1_[lastByte]);
  // Four stored positions and the current one make the five occurrences; r > 1 leaves out runs of
  // one byte. For r = 4 the two extra checks read back(21) and back(25).
  const bool evidence = r > 1 && r == positionDistance(lastSeen1_[lastByte], lastSeen2_[lastByte]) &&
                        r == positionDistance(lastSeen2_[lastByte], lastSeen3_[lastByte]) &&
                        r == positionDistance(lastSeen3_[lastByte], lastSeen4_[lastByte]) &&
                        (r > 15 || (s.back(5 * r + 1) == lastByte && s.back(6 * r + 1) == lastByte));
  LengthState& c = lengths;
  // A distance that matches neither candidate replaces the one with fewer confirmations, candidate
  // 1 on a tie.
  if (evidence) {
    if (r == c.candidateLength1) {
      ++c.candidateCount1;
    } else if (r == c.candidateLength2) {
      ++c.candidateCount2;
    } else if (c.candidateCount1 > c.candidateCount2) {
      c.candidateLength2 = r;
      c.candidateCount2 = 1;
    } else {
      c.candidateLength1 = r;
      c.candidateCount1 = 1;
    }
  }
  // The 16th confirmation adopts a length. Clearing both counts makes the next change earn 16 new
  // ones and keeps the test below from firing on the same byte.
  if (c.candidateCount1 > 15 && c.recordLength != c.candidateLength1) {
    c.recordLength = c.candidateLength1;
    c.candidateCount1 = c.candidateCount2 = 0;
  }
  if (c.candidateCount2 > 15 && c.recordLength != c.candidateLength2) {
    c.recordLength = c.candidateLength2;
    c.candidateCount1 = c.candidateCount2 = 0;
  }

  // Lengths can reach the whole history, so offsets and packed values are formed in 32-bit
  // unsigned arithmetic (wrapping as the history index does).
  const uint32_t length = static_cast<uint32_t>(c.recordLength);
  // The divisor is never 0: the length starts at 2 and only distances above 1 replace it.
  const uint32_t column = static_cast<uint32_t>(position % c.recordLength);
  const uint32_t before1 = static_cast<uint32_t>(lastByte);
  const uint32_t before2 = static_cast<uint32_t>(s.back(2));
  const uint32_t oneRecordBack = static_cast<uint32_t>(s.back(static_cast<int>(length)));
  const uint32_t twoRecordsBack = static_cast<uint32_t>(s.back(static_cast<int>(2u * length)));
  const uint32_t sinceByte = static_cast<uint32_t>(std::min(255, r));
  const uint32_t sincePair = static_cast<uint32_t>(position) - static_cast<uint32_t>(pairSeen_[lastPair]);

  contexts[0] = before1 << 8 | sinceByte;
  // A quarter of the log is at most about 128, so it stays within the 9 bits below before2.
  contexts[1] = before1 << 17 | before2 << 9 | static_cast<uint32_t>(scaledLogWide(sincePair) >> 2);
  contexts[2] = before1 << 8 | oneRecordBack;
  contexts[3] = length | oneRecordBack << 10 | twoRecordsBack << 18;
  contexts[4] = length | oneRecordBack << 10 | column << 18;
  contexts[5] = length | before1 << 10 | column << 18;
  contexts[6] = column | length << 12;
}

}  // namespace kavri
