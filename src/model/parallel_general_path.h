#pragma once
#include "model/map_scheduler.h"

namespace kavri {

class BilevelImageModel;
class GeneralContextModel;
class RecordModel;
class SkipContextModel;
class MixerInputs;
class WordContextModel;
struct PredictorState;

// The predictor's general path from MEM 131072 on with its hashed context maps spread over
// threads: the order map, the word, skip and record models and, for x86 members, x86Map run as
// units of a MapScheduler, while the main thread does the run tables, the bilevel model and the
// selections. The mixer gets the same inputs in the same order as from the path on one thread,
// and the maps draw the same random words, so the archive bytes are the same for any number of
// threads.
class ParallelGeneralPath {
 public:
  // threads 2..MapScheduler::kMaxThreads; the models must outlive this object.
  ParallelGeneralPath(const PredictorState& state, GeneralContextModel& general, WordContextModel& word,
                      SkipContextModel& skip, BilevelImageModel& bilevel, RecordModel& record, int threads);

  // Once per general-path bit: whether mix should run it; if not, the caller runs the path on
  // one thread (the same bytes either way).
  bool takesNextBit() { return scheduler_.takesNextBit(); }
  // Once per bit of another mixing path: its time is not the general path's.
  void noteOtherBit() { scheduler_.noteOtherBit(); }
  // In place of the path on one thread, for a bit takesNextBit accepted.
  void mix(MixerInputs& mixer);

 private:
  const PredictorState& state_;
  GeneralContextModel& general_;
  BilevelImageModel& bilevel_;
  MapScheduler scheduler_;
};

}  // namespace kavri
