#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/aligned_array.h"
#include "model/mixer_inputs.h"
#include "model/mixer_kernels.h"

namespace kavri {

// Two-layer integer neural mixer. Per bit: learn(coded bit) (adapts and clears), then addInput
// and 1..S selectWeightSet calls in any order, then exactly one mixOutput.
//
// Each selected weight set gives one first-layer probability; with S > 1 a second mixer of S
// inputs and one weight set (initial weight 32767) combines them. A first-layer weight of 8192
// stands for 1.0. Weights persist for the whole run and are never reset.
//
// The guards of MixerInputs cost nothing on a well-behaved caller.
//
// On cache lines of its own: where it runs on a thread of its own, the models' objects allocated
// beside it must not share a line it writes on every bit.
class alignas(64) WeightMixer : public MixerInputs {
 public:
  // At most this many selections: mixOutput and learn hand them to the kernels from arrays of
  // this size. The predictor makes four.
  static constexpr int kMaxSelections = 4;

  // n inputs (raised to a multiple of 8), m weight sets, s selections (1..kMaxSelections), initial
  // weight w; books inputs, weights, selections and outputs in that order, then builds the
  // second layer.
  // The kernels are those the processor runs best unless a test or benchmark names others.
  WeightMixer(int n, int m, int s, int w, const MixerKernels& kernels = selectedMixerKernels());
  ~WeightMixer();
  WeightMixer(const WeightMixer&) = delete;
  WeightMixer& operator=(const WeightMixer&) = delete;

  // The inputs and selections of bit: MixerInputs; the mixer's own arrays hold them.
  //
  // Copies the inputs and selections a BitRecord collected for the coming bit into the mixer,
  // as if they had been added here; deferred slots take their places unfilled.
  void take(const MixerInputs& record);
  // The input at offset, to fill a deferred slot taken with the latest take.
  int16_t* inputAt(int offset) { return inputs_ + offset; }

  // The 12-bit probability 0..4095 that the next bit is 1. Pads the inputs with zeros to a
  // multiple of 8 and lets the second layer learn the bit given to the latest learn.
  int mixOutput();
  // Adapts the weight sets used by the latest mixOutput toward bit, then clears inputs and
  // selections for the next bit.
  void learn(int bit);

  const int16_t* weightSet(int k) const { return weights_.data() + static_cast<size_t>(k) * inputCapacity_; }
  // The first-layer probability of selection i from the latest mixOutput.
  int output(int i) const { return outputs_[i]; }
  const WeightMixer* secondLayer() const { return secondLayer_.get(); }

 private:
  int16_t* weightSetData(int k) { return weights_.data() + static_cast<size_t>(k) * inputCapacity_; }

  AlignedArray<int16_t> inputStorage_;
  AlignedArray<int16_t> weights_;
  AlignedArray<int32_t> selectionStorage_;
  AlignedArray<int32_t> outputs_;
  std::unique_ptr<WeightMixer> secondLayer_;
  int lastBit_ = 0;
  MixerKernels kernels_;
};

}  // namespace kavri
