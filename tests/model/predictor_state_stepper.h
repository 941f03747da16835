#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "common/memory_ledger.h"
#include "model/history_buffer.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"

namespace kavri::testing {

// A predictor state over an empty history of its own (historySize bytes, a power of two), moved
// on bit by bit the way the BitPredictor moves its own. Models under test are built on state().
class StateStepper {
 public:
  explicit StateStepper(uint32_t historySize) : history_(historySize) {
    state_.history = history_.data();
    state_.historyMask = history_.mask();
  }
  StateStepper(const StateStepper&) = delete;
  StateStepper& operator=(const StateStepper&) = delete;

  PredictorState& state() { return state_; }

  // Takes in one coded bit the way the BitPredictor does before it runs the models.
  void takeBit(int bit) { state_.takeBit(bit); }

  // Codes byte c most significant bit first; after each bit calls afterBit(), as the predictor
  // calls its models.
  template <typename AfterBit>
  void codeByte(int c, AfterBit afterBit) {
    for (int i = 7; i >= 0; --i) {
      takeBit((c >> i) & 1);
      afterBit();
    }
  }

 private:
  HistoryBuffer history_;
  PredictorState state_;
};

// Every test starts over a fresh history of MEM * 8 bytes; models under test are built on state().
class FreshStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
  void SetUp() override { restart(static_cast<uint32_t>(MemoryLedger::mem()) * 8); }

  // A fresh history of historySize bytes; models built before keep reading the old one.
  void restart(uint32_t historySize) { stepper_ = std::make_unique<StateStepper>(historySize); }
  PredictorState& state() { return stepper_->state(); }
  StateStepper& stepper() { return *stepper_; }
  template <typename AfterBit>
  void codeByte(int c, AfterBit afterBit) {
    stepper_->codeByte(c, afterBit);
  }

 private:
  std::unique_ptr<StateStepper> stepper_;
};

}  // namespace kavri::testing
