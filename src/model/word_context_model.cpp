#include "model/word_context_model.h"

namespace kavri {

WordContextModel& WordContextModel::instance() {
  static WordContextModel model;
  return model;
}

// Not built yet: adds nothing.
int WordContextModel::predict(WeightMixer&) { return 0; }

}  // namespace kavri
