#include "model/weight_mixer.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "model/probability_tables.h"

namespace kavri {

WeightMixer::WeightMixer(int n, int m, int s, int w, const MixerKernels& kernels) : kernels_(kernels) {
  const int capacity = (n + 7) & ~7;
  inputStorage_.allocate(static_cast<size_t>(capacity));
  weights_.allocate(static_cast<size_t>(capacity) * m);
  for (size_t i = 0; i < weights_.size(); ++i) weights_[i] = static_cast<int16_t>(w);
  assert(s >= 1 && s <= kMaxSelections);
  s = std::clamp(s, 1, kMaxSelections);  // the arrays of mixOutput and learn hold no more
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
    const int sets = selectionCount_;
    const int16_t* rows[kMaxSelections];
    int32_t dots[kMaxSelections];
    for (int k = 0; k < sets; ++k) rows[k] = weightSetData(selections_[k]);
    kernels_.weightedSums(inputs_, rows, sets, inputCount_, dots);
    for (int k = 0; k < sets; ++k) {
      outputs_[k] = logistic(dots[k] >> 5);
      secondLayer_->addInput(logit(outputs_[k]));
    }
    secondLayer_->selectWeightSet(0, 1);
    return secondLayer_->mixOutput();
  }
  // The last layer always mixes with weight set 0, whatever was selected.
  outputs_[0] = logistic(kernels_.weightedSum(inputs_, weightSetData(0), inputCount_) >> 8);
  return outputs_[0];
}

void WeightMixer::learn(int bit) {
  lastBit_ = bit;
  const int sets = selectionCount_;
  if (sets == 1) {
    // The second layer, and any mixer of one selection: the fused kernels' set-up would cost more.
    kernels_.adjustWeights(inputs_, weightSetData(selections_[0]), inputCount_, ((bit << 12) - outputs_[0]) * 7);
  } else {
    int16_t* rows[kMaxSelections];
    int errors[kMaxSelections];
    for (int k = 0; k < sets; ++k) {
      rows[k] = weightSetData(selections_[k]);
      errors[k] = ((bit << 12) - outputs_[k]) * 7;
    }
    kernels_.adjustWeightSets(inputs_, rows, sets, inputCount_, errors);
  }
  clearInputs();
}

void WeightMixer::take(const MixerInputs& record) { copyInputsOf(record); }

}  // namespace kavri
