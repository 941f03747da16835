#include "model/skip_context_model.h"

namespace kavri {

SkipContextModel& SkipContextModel::instance() {
  static SkipContextModel model;
  return model;
}

// Not built yet: adds nothing.
int SkipContextModel::predict(WeightMixer&) { return 0; }

}  // namespace kavri
