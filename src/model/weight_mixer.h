#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/aligned_array.h"
#include "model/mixer_kernels.h"

namespace kavri {

// Two-layer integer neural mixer. Per bit: learn(coded bit) (adapts and clears), then addInput
// and 1..S selectWeightSet calls in any order, then exactly one mixOutput.
//
// Each selected weight set gives one first-layer probability; with S > 1 a second mixer of S
// inputs and one weight set (initial weight 32767) combines them. A first-layer weight of 8192
// stands for 1.0. Weights persist for the whole run and are never reset.
//
// Guards that cost nothing on a well-behaved caller: inputs beyond the capacity are dropped (the
// first inputCapacity are kept), selections beyond S are dropped, and a weight-set number outside
// 0..M-1 selects weight set 0 instead of touching memory outside the weights.
class WeightMixer {
 public:
  // n inputs (raised to a multiple of 8), m weight sets, s selections, initial weight w; books
  // inputs, weights, selections and outputs in that order, then builds the second layer.
  // The kernels are those the processor runs best unless a test or benchmark names others.
  WeightMixer(int n, int m, int s, int w, const MixerKernels& kernels = selectedMixerKernels());
  ~WeightMixer();
  WeightMixer(const WeightMixer&) = delete;
  WeightMixer& operator=(const WeightMixer&) = delete;

  // x is stored truncated to 16 bits. A dropped input goes to a scratch slot: the store is then
  // unconditional, which lets the compiler keep inputCount in a register across inlined calls.
  void addInput(int x) {
    bool room = inputCount_ < inputCapacity_;
    int16_t* slot = room ? inputs_.data() + inputCount_ : &droppedInput_;
    *slot = static_cast<int16_t>(x);
    inputCount_ += room;
  }
  // The same as addInput for each of x[0..n-1], in one copy.
  void addInputs(const int16_t* x, int n) {
    int kept = std::min(n, inputCapacity_ - inputCount_);
    std::memcpy(inputs_.data() + inputCount_, x, sizeof(int16_t) * static_cast<size_t>(kept));
    inputCount_ += kept;
  }
  // Selects weight set selectionOffset + value, then moves the offset on by range.
  void selectWeightSet(int value, int range) {
    int set = selectionOffset_ + value;
    if (static_cast<unsigned>(set) >= static_cast<unsigned>(weightSetCount_)) set = 0;
    if (selectionCount_ < selectionCapacity_) selections_[selectionCount_++] = set;
    selectionOffset_ += range;
  }
  // The 12-bit probability 0..4095 that the next bit is 1. Pads the inputs with zeros to a
  // multiple of 8 and lets the second layer learn the bit given to the latest learn.
  int mixOutput();
  // Adapts the weight sets used by the latest mixOutput toward bit, then clears inputs and
  // selections for the next bit.
  void learn(int bit);

  int inputCapacity() const { return inputCapacity_; }
  int inputCount() const { return inputCount_; }
  int selectionOffset() const { return selectionOffset_; }
  const int16_t* weightSet(int k) const { return weights_.data() + static_cast<size_t>(k) * inputCapacity_; }
  // The first-layer probability of selection i from the latest mixOutput.
  int output(int i) const { return outputs_[i]; }
  const WeightMixer* secondLayer() const { return secondLayer_.get(); }

 private:
  int16_t* weightSetData(int k) { return weights_.data() + static_cast<size_t>(k) * inputCapacity_; }

  int inputCapacity_;
  int weightSetCount_;
  int selectionCapacity_;
  AlignedArray<int16_t> inputs_;
  AlignedArray<int16_t> weights_;
  AlignedArray<int32_t> selections_;
  int selectionCount_ = 0;
  int selectionOffset_ = 0;
  int inputCount_ = 0;
  AlignedArray<int32_t> outputs_;
  std::unique_ptr<WeightMixer> secondLayer_;
  int lastBit_ = 0;
  MixerKernels kernels_;
  int16_t droppedInput_ = 0;
};

}  // namespace kavri
