#pragma once

namespace kavri {

class WeightMixer;

// 24-bit BMP and TIFF pixel data.
class RasterImageModel {
 public:
  // The process-wide instance, created on its first use.
  static RasterImageModel& instance();
  // Called once per bit on its path; adds this model's inputs to mixer. Returns 0 outside image data, else the row length in bytes.
  int predict(WeightMixer& mixer);
};

}  // namespace kavri
