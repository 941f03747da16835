#pragma once
#include <memory>

#include "model/jpeg_coefficient_model.h"
#include "model/jpeg_parser.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

// Baseline JPEG images in the coded data: the parser follows their markers and decodes their scan
// bit by bit; inside a scan the coefficient model predicts each bit from the decoder's state.
class JpegModel {
 public:
  // Books the parser's tables; the coefficient model is built when the first scan is located.
  explicit JpegModel(const PredictorState& state);
  ~JpegModel();

  // Called once per bit, first among the specialized models, after the predictor has taken in the
  // coded bit. Inside a located scan it adds exactly one input to mixer and returns 1. Otherwise
  // it adds nothing and returns the flag taken at the start of the byte: 1 if scan data had been
  // located by then, else 0. The predictor takes its JPEG path while the result is not 0, so the
  // path changes only at byte boundaries.
  int predict(MixerInputs& mixer);

  const JpegParser& parser() const { return parser_; }
  // Null until the first scan of the run has been located.
  const JpegCoefficientModel* coefficientModel() const { return coefficientModel_.get(); }

 private:
  const PredictorState& state_;
  JpegParser parser_;
  std::unique_ptr<JpegCoefficientModel> coefficientModel_;
};

}  // namespace kavri
