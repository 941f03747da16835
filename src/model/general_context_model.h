#pragma once
#include <cstdint>
#include <memory>

#include "model/bucket_table.h"
#include "model/hashed_context_map.h"
#include "model/input_buffer.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

// The contexts of the predictor's general path, for ordinary data: order-0..6, 8 and 14 contexts
// in one HashedContextMap, byte runs after orders 7, 10 and 12 in three BucketTables and, for x86
// members from MEM 131072 on, a HashedContextMap of instruction bytes. The BitPredictor calls
// mixContexts, then (from MEM 131072 on) the text-side models with mixX86Contexts among them,
// then selectWeightSets, once per general-path bit.
// Contexts move on only at byte starts that reach this path (bitIndex 0); lookups in the
// BucketTables happen there, those of the maps as their contracts say.
class GeneralContextModel {
 public:
  // From this MEM on the general path also mixes the text-side models and, for x86 members, x86Map.
  static constexpr int kTextModelsMem = 131072;

  // Books orderMap (MEM * 32 bytes, 9 slots), then runTable1..3 (MEM bytes each).
  // x86Map (MEM * 2 bytes, 12 slots) is booked the first time an x86 member needs it.
  explicit GeneralContextModel(const PredictorState& state);
  ~GeneralContextModel();

  // First on the path: adds 54 inputs from orderMap, then 3 run inputs.
  void mixContexts(MixerInputs& mixer);
  // For x86 members from MEM 131072 on, after BilevelImageModel: adds 72 inputs from x86Map.
  void mixX86Contexts(MixerInputs& mixer);
  // Last on the path: exactly four selections (weight sets 8..263, 264..519, 520..647, 648..903).
  void selectWeightSets(MixerInputs& mixer);

  // The same path in pieces for ParallelGeneralPath, which runs the maps on other threads; the
  // map pieces draw their random words from words and add their inputs to inputs.
  // At a byte start, first: moves the order hashes on.
  void startByteOfMaps();
  // The order map's part of mixContexts (54 inputs).
  void mixOrderMap(InputBuffer& inputs, RandomWords& words);
  // The run tables' part of mixContexts (3 inputs), after mixOrderMap's inputs.
  void mixRunTables(MixerInputs& mixer);
  // mixX86Contexts; createX86Map must have made the map first.
  void mixX86Contexts(InputBuffer& inputs, RandomWords& words);
  void createX86Map();
  // HashedContextMap::drawsOfNextCall of the order map and of x86Map.
  int drawsOfOrderMap(int bit) { return orderMap_.drawsOfNextCall(bit); }
  int drawsOfX86Map(int bit) { return x86Map_->drawsOfNextCall(bit); }

  // Context of x86Map slot i (0..11) for the byte about to be coded, from the bytes before it.
  uint32_t x86Context(int i) const;

  uint32_t orderHash(int i) const { return orderHash_[i]; }
  bool hasX86Map() const { return x86Map_ != nullptr; }

 private:
  // At the last bit of a byte: prefetches what the coming byte start will look up, the order
  // map's buckets and the run tables' entries (the two parts of the path on threads apart).
  void prefetchNextByte() const;
  void prefetchNextOrderBuckets() const;
  void prefetchNextRunTables() const;
  // Not for x86Map: computing its twelve contexts early for the coming byte cost more than the
  // asking saved (they are a few opcode bytes, whose buckets are mostly in the cache already).

  const PredictorState& state_;
  uint32_t orderHash_[15] = {};
  int nonEmptyOrders_ = 0;  // orderMap slots with a known context at the latest mixContexts, up to 7
  HashedContextMap orderMap_;
  BucketTable runTable1_;
  BucketTable runTable2_;
  BucketTable runTable3_;
  std::unique_ptr<HashedContextMap> x86Map_;
};

}  // namespace kavri
