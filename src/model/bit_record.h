#pragma once
#include <cstdint>
#include <span>

#include "common/compiler.h"
#include "model/mixer_inputs.h"
#include "model/refinement_chain.h"

namespace kavri {

// One bit of the models' work kept for a mixer on another thread: the bit they were moved on
// with, the inputs and selections they gave for the bit after it (deferred slots unfilled) and
// that bit's refinement contexts. Its capacities are the BitPredictor's mixer's. Its parts lie
// on cache lines of their own, so records next to each other share none.
class alignas(64) BitRecord : public MixerInputs {
 public:
  static constexpr int kInputCapacity = 400;
  static constexpr int kSelectionCapacity = 4;
  static constexpr int kWeightSets = 1024;
  // A bit defers the slots of at most seven hashed context maps.
  static constexpr int kMaxDeferred = 8;

  BitRecord() {
    attach(inputStorage_, kInputCapacity, selectionStorage_, kSelectionCapacity, kWeightSets);
    deferred_ = deferredStorage_;
    deferredCapacity_ = kMaxDeferred;
  }

  // Empties it for the next bit.
  void clear() { clearInputs(); }

  // Ask the processor early for what the mixing thread reads, when the record was written on
  // another core: first the counts, then (once they have arrived) the inputs and deferrals.
  void prefetchCounts() const {
    prefetchLine(this);
    prefetchLine(reinterpret_cast<const char*>(this) + 64);
  }
  void prefetchContents() const {
    for (int offset = 0; offset < 2 * inputCount_; offset += 64) prefetchLine(reinterpret_cast<const char*>(inputs_) + offset);
    const int deferredBytes = static_cast<int>(sizeof(DeferredSlots)) * deferredCount_;
    for (int offset = 0; offset < deferredBytes; offset += 64) prefetchLine(reinterpret_cast<const char*>(deferred_) + offset);
  }
  // Ask for every line of the record, to be written, a few records before the models write it:
  // the mixing thread read them last, on its own core. writable as for prefetchLineForWriting.
  void prefetchForWriting(bool writable) const {
    for (size_t offset = 0; offset < sizeof(BitRecord); offset += 64)
      prefetchLineForWriting(reinterpret_cast<const char*>(this) + offset, writable);
  }
  std::span<const DeferredSlots> deferred() const { return {deferred_, static_cast<size_t>(deferredCount_)}; }

  int bit = 0;
  RefinementChain::Contexts contexts{};

 private:
  alignas(64) int16_t inputStorage_[kInputCapacity] = {};
  alignas(64) int32_t selectionStorage_[kSelectionCapacity] = {};
  alignas(64) DeferredSlots deferredStorage_[kMaxDeferred] = {};
};

}  // namespace kavri
