#pragma once

namespace kavri {

class WeightMixer;

// Word, letter and column contexts of text.
class WordContextModel {
 public:
  // The process-wide instance, created on its first use.
  static WordContextModel& instance();
  // Called once per bit on its path; adds this model's inputs to mixer. The result is not used.
  int predict(WeightMixer& mixer);
};

}  // namespace kavri
