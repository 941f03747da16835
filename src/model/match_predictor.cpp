#include "model/match_predictor.h"

namespace kavri {

MatchPredictor& MatchPredictor::instance() {
  static MatchPredictor model;
  return model;
}

// Not built yet: adds nothing.
int MatchPredictor::predict(WeightMixer&) { return 0; }

}  // namespace kavri
