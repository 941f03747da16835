#pragma once
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "model/run_record.h"
#include "model/slot_kernels.h"

namespace kavri {

struct SlotInputState;

// A hashed context map's slots whose six inputs each are left to the thread that mixes: the map
// has moved its bit histories on, and the mixing thread turns states and run inputs into inputs
// through the map's HistoryMaps (HashedContextMap::fillDeferredSlots). It holds all the mixing
// thread needs but the map's SlotInputState, which sits on cache lines of its own that the
// other thread does not touch after construction, so that thread never reads the fields the
// other thread writes.
struct DeferredSlots {
  static constexpr int kMaxSlots = 16;
  RunRecord runs[kMaxSlots];  // read only where runBits < 8
  uint8_t states[kMaxSlots];  // written only where the slots are deferred
  SlotInputState* inputState;
  SlotKernels::SlotInputs slotInputs;
  SlotKernels::RunInputs runInputs;
  int16_t offset;  // where the inputs go among the bit's inputs
  int16_t kept;    // how many of the 6 * count inputs fit there
  uint8_t count;
  uint8_t bit;         // the bit the map was moved on with
  uint8_t runBits;     // the bits of the byte known to the run records (8: too many for runs)
  uint8_t runPartial;  // those bits with a leading 1
};

// Where the models put one bit's mixer inputs and weight-set selections: the WeightMixer itself,
// or a BitRecord that a mixer on another thread takes later. Inputs beyond the capacity are
// dropped (the first ones kept), selections beyond the capacity are dropped, and a weight-set
// number outside 0..weightSetCount-1 selects weight set 0.
class MixerInputs {
 public:
  MixerInputs(const MixerInputs&) = delete;
  MixerInputs& operator=(const MixerInputs&) = delete;

  // x is stored truncated to 16 bits. A dropped input goes to a scratch slot: the store is then
  // unconditional, which lets the compiler keep inputCount in a register across inlined calls.
  void addInput(int x) {
    bool room = inputCount_ < inputCapacity_;
    int16_t* slot = room ? inputs_ + inputCount_ : &droppedInput_;
    *slot = static_cast<int16_t>(x);
    inputCount_ += room;
  }
  // The same as addInput for each of x[0..n-1], in one copy.
  void addInputs(const int16_t* x, int n) {
    int kept = std::min(n, inputCapacity_ - inputCount_);
    std::memcpy(inputs_ + inputCount_, x, sizeof(int16_t) * static_cast<size_t>(kept));
    inputCount_ += kept;
  }
  // Where a block of kBlock entries may be written in place, or null when there is not that much
  // room (then nothing is counted). The first n <= kBlock count as added; the entries past them
  // are left behind the count, where the next inputs or the mixer's padding overwrite them.
  template <int kBlock>
  int16_t* reserveBlock(int n) {
    if (inputCapacity_ - inputCount_ < kBlock) return nullptr;
    int16_t* block = inputs_ + inputCount_;
    inputCount_ += n;
    return block;
  }
  // Selects weight set selectionOffset + value, then moves the offset on by range.
  void selectWeightSet(int value, int range) {
    int set = selectionOffset_ + value;
    if (static_cast<unsigned>(set) >= static_cast<unsigned>(weightSetCount_)) set = 0;
    if (selectionCount_ < selectionCapacity_) selections_[selectionCount_++] = set;
    selectionOffset_ += range;
  }

  // Whether hashed context maps should leave their slots' inputs to the mixing thread.
  bool defersSlots() const { return deferred_ != nullptr; }
  // Takes the place of 6 * count inputs (fewer where the capacity ends) and returns the entry that
  // keeps them, with that place, to fill them later. The entry holds what an earlier bit left:
  // the caller writes every field the mixing thread reads but offset and kept (runs only where
  // runBits < 8, no lane past count, as nothing reads the others). Only where defersSlots(), once
  // per map and bit.
  DeferredSlots& deferSlots(int count) {
    assert(deferredCount_ < deferredCapacity_);
    DeferredSlots& d = deferred_[deferredCount_++];
    const int kept = std::min(6 * count, inputCapacity_ - inputCount_);
    d.offset = static_cast<int16_t>(inputCount_);
    d.kept = static_cast<int16_t>(kept);
    inputCount_ += kept;
    return d;
  }

  int inputCapacity() const { return inputCapacity_; }
  int inputCount() const { return inputCount_; }
  // Where the inputs and selections lie; for inspection.
  const int16_t* inputs() const { return inputs_; }
  const int32_t* selections() const { return selections_; }
  int selectionOffset() const { return selectionOffset_; }

 protected:
  MixerInputs() = default;
  void attach(int16_t* inputs, int inputCapacity, int32_t* selections, int selectionCapacity, int weightSetCount) {
    inputs_ = inputs;
    inputCapacity_ = inputCapacity;
    selections_ = selections;
    selectionCapacity_ = selectionCapacity;
    weightSetCount_ = weightSetCount;
  }
  // The inputs, selections and offset of from, in place of these; the places of its deferred
  // slots are skipped, as they hold nothing yet.
  void copyInputsOf(const MixerInputs& from) {
    int copied = 0;
    for (int k = 0; k < from.deferredCount_; ++k) {
      const DeferredSlots& d = from.deferred_[k];
      std::memcpy(inputs_ + copied, from.inputs_ + copied, sizeof(int16_t) * static_cast<size_t>(d.offset - copied));
      copied = d.offset + d.kept;
    }
    std::memcpy(inputs_ + copied, from.inputs_ + copied, sizeof(int16_t) * static_cast<size_t>(from.inputCount_ - copied));
    std::memcpy(selections_, from.selections_, sizeof(int32_t) * static_cast<size_t>(from.selectionCount_));
    inputCount_ = from.inputCount_;
    selectionCount_ = from.selectionCount_;
    selectionOffset_ = from.selectionOffset_;
  }
  void clearInputs() {
    inputCount_ = 0;
    selectionCount_ = 0;
    selectionOffset_ = 0;
    deferredCount_ = 0;
  }

  int16_t* inputs_ = nullptr;
  int inputCapacity_ = 0;
  int inputCount_ = 0;
  int32_t* selections_ = nullptr;
  int selectionCapacity_ = 0;
  int selectionCount_ = 0;
  int selectionOffset_ = 0;
  int weightSetCount_ = 0;
  DeferredSlots* deferred_ = nullptr;  // room for every map of a bit where defersSlots()
  int deferredCapacity_ = 0;
  int deferredCount_ = 0;
  int16_t droppedInput_ = 0;
};

}  // namespace kavri
