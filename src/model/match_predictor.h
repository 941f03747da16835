#pragma once

namespace kavri {

class WeightMixer;

// Predicts from the byte that followed the latest earlier occurrence of the current context.
class MatchPredictor {
 public:
  // The process-wide instance, created on its first use.
  static MatchPredictor& instance();
  // Called once per bit on its path; adds this model's inputs to mixer. Returns the match length found at the start of the byte (0 = none).
  int predict(WeightMixer& mixer);
};

}  // namespace kavri
