#include "model/raster_image_model.h"

namespace kavri {

RasterImageModel& RasterImageModel::instance() {
  static RasterImageModel model;
  return model;
}

// Not built yet: adds nothing.
int RasterImageModel::predict(WeightMixer&) { return 0; }

}  // namespace kavri
