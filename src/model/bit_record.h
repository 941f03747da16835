#pragma once
#include <bit>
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
  // Every line of the record (26 on 64-bit platforms), as a mask like contentLines'.
  static constexpr uint32_t allLines() { return static_cast<uint32_t>((uint64_t{1} << (sizeof(BitRecord) / 64)) - 1); }
  // The record's lines its present contents lie on (bit k: the k-th line from its start): the
  // counts, the inputs the models wrote (not the deferred slots' places, which the mixing thread
  // fills in its own mixer), the selections and the deferrals. The same models write much the
  // same lines again at the record's next use. (prefetchContents fetches the places' lines too:
  // the models write them only where a record's next use lays its inputs out otherwise.)
  uint32_t contentLines() const {
    const int countBytes = static_cast<int>(reinterpret_cast<const char*>(inputStorage_) - reinterpret_cast<const char*>(this));
    uint32_t lines = spanLines(this, countBytes) | spanLines(selections_, 4 * selectionCount_) |
                     spanLines(deferred_, static_cast<int>(sizeof(DeferredSlots)) * deferredCount_);
    int from = 0;
    for (int k = 0; k < deferredCount_; ++k) {
      lines |= spanLines(inputs_ + from, 2 * (deferred_[k].offset - from));
      from = deferred_[k].offset + deferred_[k].kept;
    }
    return lines | spanLines(inputs_ + from, 2 * (inputCount_ - from));
  }
  // Ask for the record's given lines (contentLines of its last use), to be written, a few
  // records before the models write it: the mixing thread read them last, on its own core. Lines
  // nothing used are left alone, rather than fetched from memory for nothing. writable as for
  // prefetchLineForWriting.
  void prefetchForWriting(uint32_t lines, bool writable) const {
    for (; lines != 0; lines &= lines - 1)
      prefetchLineForWriting(reinterpret_cast<const char*>(this) + 64 * std::countr_zero(lines), writable);
  }
  std::span<const DeferredSlots> deferred() const { return {deferred_, static_cast<size_t>(deferredCount_)}; }

  int bit = 0;
  RefinementChain::Contexts contexts{};

 private:
  alignas(64) int16_t inputStorage_[kInputCapacity] = {};
  alignas(64) int32_t selectionStorage_[kSelectionCapacity] = {};
  alignas(64) DeferredSlots deferredStorage_[kMaxDeferred] = {};

  // The lines that bytes (none where <= 0) from p on lie on.
  uint32_t spanLines(const void* p, int bytes) const {
    if (bytes <= 0) return 0;
    const int start = static_cast<int>(static_cast<const char*>(p) - reinterpret_cast<const char*>(this));
    const int first = start / 64, last = (start + bytes - 1) / 64;
    return ((2u << last) - 1) & ~((1u << first) - 1);  // last <= 31: 2u << 31 wraps to 0
  }
};
static_assert(sizeof(BitRecord) % 64 == 0 && sizeof(BitRecord) <= 32 * 64, "one mask bit per line");

}  // namespace kavri
