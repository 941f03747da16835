#include "model/record_model.h"

namespace kavri {

RecordModel& RecordModel::instance() {
  static RecordModel model;
  return model;
}

// Not built yet: adds nothing.
int RecordModel::predict(WeightMixer&) { return 0; }

}  // namespace kavri
