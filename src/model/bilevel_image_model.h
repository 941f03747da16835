#pragma once

namespace kavri {

class WeightMixer;

// One-bit images with rows of 216 bytes.
class BilevelImageModel {
 public:
  // The process-wide instance, created on its first use.
  static BilevelImageModel& instance();
  // Called once per bit on its path; adds this model's inputs to mixer. The result is not used.
  int predict(WeightMixer& mixer);
};

}  // namespace kavri
