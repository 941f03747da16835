#pragma once
#include <cstdint>
#include <memory>

#include "model/bucket_table.h"
#include "model/hashed_context_map.h"

namespace kavri {

class WeightMixer;

// The general path of the predictor, for ordinary data: order-0..6, 8 and 14 contexts in one
// HashedContextMap, byte runs after orders 7, 10 and 12 in three BucketTables, and from MEM
// 131072 on the text-side models and, for x86 members, a HashedContextMap of instruction bytes.
//
// predict adds, in this order: 54 inputs from orderMap, 3 run inputs, then with MEM >= 131072
// those of WordContextModel, SkipContextModel and BilevelImageModel, 72 from x86Map when
// currentFilterType is 1, and those of RecordModel; then it makes exactly four selections
// (weight sets 8..263, 264..519, 520..647, 648..903).
// Contexts move on only at byte starts that reach this path (bitIndex 0); lookups in the
// BucketTables happen there, those of the maps as their contracts say.
class GeneralContextModel {
 public:
  // Books orderMap (MEM * 32 bytes, 9 slots), then runTable1..3 (MEM bytes each).
  // x86Map (MEM * 2 bytes, 12 slots) is booked the first time an x86 member needs it.
  GeneralContextModel();
  ~GeneralContextModel();

  // Once per general-path bit, after the detectors have added their inputs.
  void predict(WeightMixer& mixer);

  // Context of x86Map slot i (0..11) for the byte about to be coded, from the bytes before it.
  static uint32_t x86Context(int i);

  uint32_t orderHash(int i) const { return orderHash_[i]; }
  bool hasX86Map() const { return x86Map_ != nullptr; }

 private:
  void mixX86Contexts(WeightMixer& mixer);
  template <class History>
  static uint32_t x86ContextAt(const History& s, int i);
  // At the last bit of a byte: prefetches what the coming byte start will look up.
  void prefetchNextByte() const;

  uint32_t orderHash_[15] = {};
  bool textModelsEnabled_;
  HashedContextMap orderMap_;
  BucketTable runTable1_;
  BucketTable runTable2_;
  BucketTable runTable3_;
  std::unique_ptr<HashedContextMap> x86Map_;
};

}  // namespace kavri
