#include "model/weight_mixer.h"

#include "model/mixer_kernels.h"
#include "model/probability_tables.h"

namespace kavri {

WeightMixer::WeightMixer(int n, int m, int s, int w)
    : inputCapacity_((n + 7) & ~7), weightSetCount_(m), selectionCapacity_(s) {
  inputs_.allocate(static_cast<size_t>(inputCapacity_));
  weights_.allocate(static_cast<size_t>(inputCapacity_) * m);
  for (size_t i = 0; i < weights_.size(); ++i) weights_[i] = static_cast<int16_t>(w);
  selections_.allocate(static_cast<size_t>(s));
  outputs_.allocate(static_cast<size_t>(s));
  for (int i = 0; i < s; ++i) outputs_[i] = 2048;
  if (s > 1) secondLayer_ = std::make_unique<WeightMixer>(s, 1, 1, 32767);
}

WeightMixer::~WeightMixer() {
  secondLayer_.reset();
  outputs_.reset();
  selections_.reset();
  weights_.reset();
  inputs_.reset();
}

int WeightMixer::mixOutput() {
  while (inputCount_ & 7) inputs_[inputCount_++] = 0;
  if (secondLayer_) {
    secondLayer_->learn(lastBit_);
    for (int i = 0; i < selectionCount_; ++i) {
      int32_t dot = scalar::weightedSum(inputs_.data(), weights_.data() + static_cast<size_t>(selections_[i]) * inputCapacity_,
                                        inputCount_);
      outputs_[i] = logistic(dot >> 5);
      secondLayer_->addInput(logit(outputs_[i]));
    }
    secondLayer_->selectWeightSet(0, 1);
    return secondLayer_->mixOutput();
  }
  outputs_[0] = logistic(scalar::weightedSum(inputs_.data(), weights_.data(), inputCount_) >> 8);
  return outputs_[0];
}

void WeightMixer::learn(int bit) {
  lastBit_ = bit;
  for (int i = 0; i < selectionCount_; ++i) {
    int err = ((bit << 12) - outputs_[i]) * 7;
    scalar::adjustWeights(inputs_.data(), weights_.data() + static_cast<size_t>(selections_[i]) * inputCapacity_, inputCount_,
                          err);
  }
  selectionCount_ = 0;
  selectionOffset_ = 0;
  inputCount_ = 0;
}

}  // namespace kavri
