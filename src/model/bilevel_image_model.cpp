#include "model/bilevel_image_model.h"

namespace kavri {

BilevelImageModel& BilevelImageModel::instance() {
  static BilevelImageModel model;
  return model;
}

// Not built yet: adds nothing.
int BilevelImageModel::predict(WeightMixer&) { return 0; }

}  // namespace kavri
