#include "model/record_model.h"

#include <algorithm>

#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"

namespace kavri {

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

int RecordModel::predict(WeightMixer& mixer) {
  if (state_.bitIndex == 0) startByte();
  recordMap_.mixInto(mixer, state_.lastBit);
  return 0;
}

void RecordModel::startByte() {
  const PredictorState& s = state_;
  const int position = s.position;
  const int lastByte = s.back(1);
  const uint32_t lastPair = s.lastFourBytes & 0xFFFF;

  // Five occurrences of one value at one distance r; short distances need two more behind them.
  const int r = positionDistance(position, lastSeen1_[lastByte]);
  const bool evidence = r > 1 && r == positionDistance(lastSeen1_[lastByte], lastSeen2_[lastByte]) &&
                        r == positionDistance(lastSeen2_[lastByte], lastSeen3_[lastByte]) &&
                        r == positionDistance(lastSeen3_[lastByte], lastSeen4_[lastByte]) &&
                        (r > 15 || (s.back(5 * r + 1) == lastByte && s.back(6 * r + 1) == lastByte));
  if (evidence) {
    if (r == candidateLength1_) {
      ++candidateCount1_;
    } else if (r == candidateLength2_) {
      ++candidateCount2_;
    } else if (candidateCount1_ > candidateCount2_) {
      candidateLength2_ = r;
      candidateCount2_ = 1;
    } else {
      candidateLength1_ = r;
      candidateCount1_ = 1;
    }
  }
  if (candidateCount1_ > 15 && recordLength_ != candidateLength1_) {
    recordLength_ = candidateLength1_;
    candidateCount1_ = candidateCount2_ = 0;
  }
  if (candidateCount2_ > 15 && recordLength_ != candidateLength2_) {
    recordLength_ = candidateLength2_;
    candidateCount1_ = candidateCount2_ = 0;
  }

  // Lengths can reach the whole history, so offsets and packed values are formed in 32-bit
  // unsigned arithmetic (wrapping as the history index does).
  const uint32_t length = static_cast<uint32_t>(recordLength_);
  const uint32_t column = static_cast<uint32_t>(position % recordLength_);
  const uint32_t before1 = static_cast<uint32_t>(lastByte);
  const uint32_t before2 = static_cast<uint32_t>(s.back(2));
  const uint32_t oneRecordBack = static_cast<uint32_t>(s.back(static_cast<int>(length)));
  const uint32_t twoRecordsBack = static_cast<uint32_t>(s.back(static_cast<int>(2u * length)));
  const uint32_t sinceByte = static_cast<uint32_t>(std::min(255, r));
  const uint32_t sincePair = static_cast<uint32_t>(position) - static_cast<uint32_t>(pairSeen_[lastPair]);

  recordMap_.setContext(0, before1 << 8 | sinceByte);
  recordMap_.setContext(1, before1 << 17 | before2 << 9 | static_cast<uint32_t>(scaledLogWide(sincePair) >> 2));
  recordMap_.setContext(2, before1 << 8 | oneRecordBack);
  recordMap_.setContext(3, length | oneRecordBack << 10 | twoRecordsBack << 18);
  recordMap_.setContext(4, length | oneRecordBack << 10 | column << 18);
  recordMap_.setContext(5, length | before1 << 10 | column << 18);
  recordMap_.setContext(6, column | length << 12);

  lastSeen4_[lastByte] = lastSeen3_[lastByte];
  lastSeen3_[lastByte] = lastSeen2_[lastByte];
  lastSeen2_[lastByte] = lastSeen1_[lastByte];
  lastSeen1_[lastByte] = position;
  pairSeen_[lastPair] = position;
}

}  // namespace kavri
