#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/predictor_state_stepper.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri::testing {

// Codes bits into a predictor state of its own the way BitPredictor.update does before it runs
// the models, then lets one model (built on state()) add its inputs to a mixer driven in the
// predictor's order: learn, inputs, one selection, mixOutput.
class ModelBitDriver {
 public:
  static constexpr int kMixerInputs = 400;

  // A fresh history of historySize bytes and the predictor state of a new run.
  explicit ModelBitDriver(uint32_t historySize = 1u << 20, int mem = 1 << 16)
      : stepper_(historySize), mixer_(kMixerInputs, 1, 1, 0) {
    buildTables();
    MemoryLedger::setMem(mem);
  }

  const PredictorState& state() { return stepper_.state(); }

  // Codes one bit through model; returns what its predict returned. inputsAdded() tells how
  // many inputs it gave.
  template <typename Model>
  int codeBit(Model& model, int bit) {
    takeCountedBit(bit);
    mixer_.learn(bit);
    int result = model.predict(mixer_);
    inputsAdded_ = mixer_.inputCount();
    mixer_.selectWeightSet(0, 1);
    nextP_ = mixer_.mixOutput();
    return result;
  }

  // Codes the bytes most significant bit first; onBit(result) runs after every bit.
  template <typename Model, typename OnBit>
  void codeBytes(Model& model, const std::vector<uint8_t>& bytes, OnBit onBit) {
    for (uint8_t byte : bytes)
      for (int i = 7; i >= 0; --i) onBit(codeBit(model, (byte >> i) & 1));
  }
  template <typename Model>
  void codeBytes(Model& model, const std::vector<uint8_t>& bytes) {
    codeBytes(model, bytes, [](int) {});
  }

  int inputsAdded() const { return inputsAdded_; }
  // Bits an ideal coder would have spent on the bits coded so far, with the model's inputs as
  // the only inputs of a one-set mixer; resetCost() starts a new count.
  double costBits() const { return costBits_; }
  void resetCost() { costBits_ = 0; }

 private:
  // Adds the cost of coding bit with the probability of the latest mixOutput.
  void takeCountedBit(int bit) {
    int p = bit ? nextP_ : 4096 - nextP_;
    costBits_ += -std::log2((p < 1 ? 1 : p) / 4096.0);
    stepper_.takeBit(bit);
  }

  StateStepper stepper_;
  WeightMixer mixer_;
  int inputsAdded_ = 0;
  int nextP_ = 2048;
  double costBits_ = 0;
};

}  // namespace kavri::testing
