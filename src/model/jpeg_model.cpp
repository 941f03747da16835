#include "model/jpeg_model.h"

namespace kavri {

JpegModel::JpegModel() = default;
JpegModel::~JpegModel() = default;

JpegModel& JpegModel::instance() {
  static JpegModel model;
  return model;
}

int JpegModel::predict(WeightMixer& mixer) {
  if (!parser_.update()) return parser_.reportedJpeg();
  if (!coefficientModel_) coefficientModel_ = std::make_unique<JpegCoefficientModel>();
  if (!coefficientModel_->predict(parser_, mixer)) {
    parser_.abandon();
    return parser_.reportedJpeg();
  }
  return 1;
}

}  // namespace kavri
