#include "model/weight_mixer.h"

#include <algorithm>
#include <new>

#include "model/probability_tables.h"

namespace kavri {

WeightMixer::WeightMixer(int n, int m, int s, int w, const MixerKernels& kernels) : kernels_(kernels) {
  const int capacity = (n + 7) & ~7;
  inputStorage_.allocate(static_cast<size_t>(capacity));
  weights_.allocate(static_cast<size_t>(capacity) * m);
  for (size_t i = 0; i < weights_.size(); ++i) weights_[i] = static_cast<int16_t>(w);
  selectionStorage_.allocate(static_cast<size_t>(s));
  attach(inputStorage_.data(), capacity, selectionStorage_.data(), s, m);
  outputs_.allocate(static_cast<size_t>(s));
  for (int i = 0; i < s; ++i) outputs_[i] = 2048;
  // Without a second layer object the mixer still works, as a single layer.
  if (s > 1) secondLayer_.reset(new (std::nothrow) WeightMixer(s, 1, 1, 32767, kernels));
}

WeightMixer::~WeightMixer() {
  secondLayer_.reset();
  outputs_.reset();
  selectionStorage_.reset();
  weights_.reset();
  inputStorage_.reset();
}

int WeightMixer::mixOutput() {
  while (inputCount_ & 7) inputs_[inputCount_++] = 0;
  if (secondLayer_) {
    secondLayer_->learn(lastBit_);
    for (int first = 0; first < selectionCount_; first += kFusedSets) {
      const int sets = std::min(kFusedSets, selectionCount_ - first);
      int16_t* rows[kFusedSets];
      int32_t dots[kFusedSets];
      for (int k = 0; k < sets; ++k) rows[k] = weightSetData(selections_[first + k]);
      kernels_.weightedSums(inputs_, rows, sets, inputCount_, dots);
      for (int k = 0; k < sets; ++k) outputs_[first + k] = logistic(dots[k] >> 5);
    }
    for (int i = 0; i < selectionCount_; ++i) secondLayer_->addInput(logit(outputs_[i]));
    secondLayer_->selectWeightSet(0, 1);
    return secondLayer_->mixOutput();
  }
  // The last layer always mixes with weight set 0, whatever was selected.
  outputs_[0] = logistic(kernels_.weightedSum(inputs_, weightSetData(0), inputCount_) >> 8);
  return outputs_[0];
}

void WeightMixer::learn(int bit) {
  lastBit_ = bit;
  for (int first = 0; first < selectionCount_; first += kFusedSets) {
    const int sets = std::min(kFusedSets, selectionCount_ - first);
    int16_t* rows[kFusedSets];
    int errors[kFusedSets];
    for (int k = 0; k < sets; ++k) {
      rows[k] = weightSetData(selections_[first + k]);
      errors[k] = ((bit << 12) - outputs_[first + k]) * 7;
    }
    kernels_.adjustWeightSets(inputs_, rows, sets, inputCount_, errors);
  }
  clearInputs();
}

void WeightMixer::take(const MixerInputs& record) { copyInputsOf(record); }

}  // namespace kavri
