#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/history_buffer.h"
#include "model/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri::testing {

// Codes bits into predictorState the way BitPredictor.update does before it runs the models
// (lastBit, the byte completion, bitIndex), then lets one model add its inputs to a mixer that
// is driven in the predictor's order: learn, inputs, one selection, mixOutput.
class ModelBitDriver {
 public:
  static constexpr int kMixerInputs = 400;

  // A fresh history of historySize bytes and the predictor state of a new run.
  explicit ModelBitDriver(uint32_t historySize = 1u << 20, int mem = 1 << 16) : mixer_(kMixerInputs, 1, 1, 0) {
    buildTables();
    MemoryLedger::setMem(mem);
    HistoryBuffer::create(historySize);
    PredictorState& s = predictorState;
    s.lastBit = 0;
    s.partialByte = 1;
    s.bitIndex = 0;
    s.position = 0;
    s.lastFourBytes = 0;
    currentFilterType = 0;
  }

  // Adds the cost of coding bit with the probability of the latest mixOutput.
  void advanceCounted(int bit) {
    int p = bit ? nextP_ : 4096 - nextP_;
    costBits_ += -std::log2((p < 1 ? 1 : p) / 4096.0);
    advance(bit);
  }

  static void advance(int bit) {
    PredictorState& s = predictorState;
    s.lastBit = bit;
    s.partialByte = s.partialByte * 2 + bit;
    if (s.partialByte >= 256) {
      int b = s.partialByte - 256;
      s.history[static_cast<uint32_t>(s.position) & s.historyMask] = static_cast<uint8_t>(b);
      ++s.position;
      s.lastFourBytes = (s.lastFourBytes << 8) + static_cast<uint32_t>(b);
      s.partialByte = 1;
    }
    s.bitIndex = (s.bitIndex + 1) & 7;
  }

  // Codes one bit through model; returns what its predict returned. inputsAdded() tells how
  // many inputs it gave.
  template <typename Model>
  int codeBit(Model& model, int bit) {
    advanceCounted(bit);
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
  WeightMixer mixer_;
  int inputsAdded_ = 0;
  int nextP_ = 2048;
  double costBits_ = 0;
};

}  // namespace kavri::testing
