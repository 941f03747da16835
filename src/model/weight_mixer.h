#pragma once
#include <cstdint>
#include <memory>

#include "model/aligned_array.h"

namespace kavri {

// Two-layer integer neural mixer. Per bit: learn(coded bit) (adapts and clears), then addInput
// and 1..S selectWeightSet calls in any order, then exactly one mixOutput.
// Inputs beyond the capacity are dropped (the first inputCapacity are kept).
class WeightMixer {
 public:
  // n inputs (rounded up to a multiple of 8), m weight sets, s selections, initial weight w.
  WeightMixer(int n, int m, int s, int w);
  ~WeightMixer();

  void addInput(int x) {
    if (inputCount_ < inputCapacity_) inputs_[inputCount_++] = static_cast<int16_t>(x);
  }
  void selectWeightSet(int value, int range) {
    selections_[selectionCount_++] = selectionOffset_ + value;
    selectionOffset_ += range;
  }
  int mixOutput();
  void learn(int bit);

  int inputCapacity() const { return inputCapacity_; }
  int inputCount() const { return inputCount_; }
  const int16_t* weightSet(int k) const { return weights_.data() + static_cast<size_t>(k) * inputCapacity_; }

 private:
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
};

}  // namespace kavri
