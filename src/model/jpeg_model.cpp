/*
 * Runs one bit of JPEG prediction: the parser steps first, the coefficient model is built on first
 * need, and its refusal makes the parser abandon the image.
 */
#include "model/jpeg_model.h"

namespace kavri {

JpegModel::JpegModel(const PredictorState& state) : state_(state), parser_(state) {}
JpegModel::~JpegModel() = default;

int JpegModel::predict(MixerInputs& mixer) {
  if (!parser_.update()) return parser_.reportedJpeg();
  if (!coefficientModel_) coefficientModel_ = std::make_unique<JpegCoefficientModel>(state_);
  if (!coefficientModel_->predict(parser_, mixer)) {
    parser_.abandon();
    return parser_.reportedJpeg();
  }
  return 1;
}

}  // namespace kavri
