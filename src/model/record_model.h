#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "model/hashed_context_map.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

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

  // For inspection.
  int recordLength() const { return lengths_.recordLength; }
  int candidateLength(int k) const { return k == 1 ? lengths_.candidateLength1 : lengths_.candidateLength2; }
  int candidateCount(int k) const { return k == 1 ? lengths_.candidateCount1 : lengths_.candidateCount2; }

 private:
  struct LengthState {
    int recordLength = 2;
    int candidateLength1 = 3;
    int candidateLength2 = 4;
    int candidateCount1 = 0;
    int candidateCount2 = 0;
  };

  void startByte();
  // Moves the length detection on by the last byte of a history that reads like PredictorState
  // and writes the 7 contexts of the byte start; reads the tables, changes none.
  template <class History>
  void startByteAt(const History& s, LengthState& lengths, uint32_t* contexts) const;

  const PredictorState& state_;
  AlignedArray<int32_t> lastSeen1_;
  AlignedArray<int32_t> lastSeen2_;
  AlignedArray<int32_t> lastSeen3_;
  AlignedArray<int32_t> lastSeen4_;
  AlignedArray<int32_t> pairSeen_;
  HashedContextMap recordMap_;
  LengthState lengths_;
};

// scaledLog extended to 32-bit arguments: 16 * log2(x) up to about 512.
int scaledLogWide(uint32_t x);

}  // namespace kavri
