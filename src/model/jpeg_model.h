#pragma once

namespace kavri {

class WeightMixer;

// Baseline JPEG detection, Huffman decoding in step with the coder, and coefficient prediction.
class JpegModel {
 public:
  // The process-wide instance, created on its first use.
  static JpegModel& instance();
  // Called once per bit on its path; adds this model's inputs to mixer. Returns non-zero while the JPEG path is to be taken.
  int predict(WeightMixer& mixer);
};

}  // namespace kavri
