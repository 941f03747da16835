#include "model/jpeg_model.h"

namespace kavri {

JpegModel& JpegModel::instance() {
  static JpegModel model;
  return model;
}

// Not built yet: adds nothing.
int JpegModel::predict(WeightMixer&) { return 0; }

}  // namespace kavri
