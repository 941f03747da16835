#pragma once

namespace kavri {

class WeightMixer;

// Sparse contexts of bytes a few positions back.
class SkipContextModel {
 public:
  // The process-wide instance, created on its first use.
  static SkipContextModel& instance();
  // Called once per bit on its path; adds this model's inputs to mixer. The result is not used.
  int predict(WeightMixer& mixer);
};

}  // namespace kavri
