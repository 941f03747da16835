#pragma once

namespace kavri {

class WeightMixer;

// Fixed-length records: column and record-above contexts.
class RecordModel {
 public:
  // The process-wide instance, created on its first use.
  static RecordModel& instance();
  // Called once per bit on its path; adds this model's inputs to mixer. The result is not used.
  int predict(WeightMixer& mixer);
};

}  // namespace kavri
