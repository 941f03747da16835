#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "model/hashed_context_map.h"

namespace kavri {

struct PredictorState;
class WeightMixer;

// Tables and other data made of fixed-length records. The record length is found from byte
// values that recur at one constant distance five times in a row; two candidate lengths collect
// confirmations and one replaces the length in use after more than 15. A HashedContextMap of 7
// slots then predicts from the bytes one and two records back, the column, and the distances
// since the last byte value and byte pair were seen.
//
// Runs on general-path bits only: a byte whose first bit takes another path is not entered in
// the tables and the map keeps its contexts. The length and candidates never decay.
class RecordModel {
 public:
  static constexpr int kSlots = 7;
  static constexpr int kInputs = 6 * kSlots;

  // Books lastSeen1..4, pairSeen and then the map of MEM * 4 bytes.
  explicit RecordModel(const PredictorState& state);

  // Called once per general-path bit; at a byte start it updates the length detection and sets
  // all 7 contexts. Adds exactly 42 inputs. Returns 0.
  int predict(WeightMixer& mixer);

  // For inspection.
  int recordLength() const { return recordLength_; }
  int candidateLength(int k) const { return k == 1 ? candidateLength1_ : candidateLength2_; }
  int candidateCount(int k) const { return k == 1 ? candidateCount1_ : candidateCount2_; }

 private:
  void startByte();

  const PredictorState& state_;
  AlignedArray<int32_t> lastSeen1_;
  AlignedArray<int32_t> lastSeen2_;
  AlignedArray<int32_t> lastSeen3_;
  AlignedArray<int32_t> lastSeen4_;
  AlignedArray<int32_t> pairSeen_;
  HashedContextMap recordMap_;
  int recordLength_ = 2;
  int candidateLength1_ = 3;
  int candidateLength2_ = 4;
  int candidateCount1_ = 0;
  int candidateCount2_ = 0;
};

// scaledLog extended to 32-bit arguments: 16 * log2(x) up to about 512.
int scaledLogWide(uint32_t x);

}  // namespace kavri
