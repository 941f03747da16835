/*
 * Splits the hashed-map work of a general-path bit into units and joins the results in one fixed
 * order. The constructor binds models to units and threads through unitsFor; mix then prepares the
 * general model, has the scheduler run the active units and copies their buffers into the mixer
 * between the main thread's own contributions. Units write to buffers instead of the mixer, so
 * thread timing cannot change the input order.
 */
#include "model/parallel_general_path.h"

#include <vector>

#include "model/bilevel_image_model.h"
#include "model/general_context_model.h"
#include "model/predictor_state.h"
#include "model/record_model.h"
#include "model/skip_context_model.h"
#include "model/mixer_inputs.h"
#include "model/word_context_model.h"

namespace kavri {

namespace {

// Call order of the units, which is the order of their random draws and of their inputs.
enum UnitIndex { kOrderUnit, kWordUnit, kSkipUnit, kX86Unit, kRecordUnit, kUnitCount };

// The thread of each unit by thread count (row threads - 2); thread 0 is the main thread, which
// also runs the detectors, the run tables, the bilevel model, the mixer and the refinement.
constexpr int kUnitThread[MapScheduler::kMaxThreads - 1][kUnitCount] = {
    {0, 1, 1, 0, 1},
    {2, 2, 1, 0, 1},
    {3, 2, 1, 0, 3},
};

// The lambdas capture nothing and get the model back from a void pointer, so the cast must name
// the exact type whose address is stored.
template <class Model>
MapScheduler::Unit textUnit(Model& model, int thread) {
  return {&model,
          [](void* m, InputBuffer& inputs, RandomWords& words) { static_cast<Model*>(m)->predict(inputs, words); },
          [](void* m, int bit) { return static_cast<Model*>(m)->drawsOfNextCall(bit); }, thread};
}

std::vector<MapScheduler::Unit> unitsFor(GeneralContextModel& general, WordContextModel& word, SkipContextModel& skip,
                                         RecordModel& record, int threads) {
  // Two threads select row 0; a count below 2 would index before the table.
  const int* thread = kUnitThread[threads - 2];
  std::vector<MapScheduler::Unit> units(kUnitCount);
  units[kOrderUnit] = {&general,
                       [](void* m, InputBuffer& inputs, RandomWords& words) {
                         static_cast<GeneralContextModel*>(m)->mixOrderMap(inputs, words);
                       },
                       [](void* m, int bit) { return static_cast<GeneralContextModel*>(m)->drawsOfOrderMap(bit); },
                       thread[kOrderUnit]};
  units[kWordUnit] = textUnit(word, thread[kWordUnit]);
  units[kSkipUnit] = textUnit(skip, thread[kSkipUnit]);
  // Uses the same model object as the order unit. With 3 threads the order unit is on thread 2 and
  // this one on thread 0, so mixOrderMap and mixX86Contexts must not write common members.
  units[kX86Unit] = {&general,
                     [](void* m, InputBuffer& inputs, RandomWords& words) {
                       static_cast<GeneralContextModel*>(m)->mixX86Contexts(inputs, words);
                     },
                     [](void* m, int bit) { return static_cast<GeneralContextModel*>(m)->drawsOfX86Map(bit); },
                     thread[kX86Unit]};
  units[kRecordUnit] = textUnit(record, thread[kRecordUnit]);
  return units;
}

}  // namespace

ParallelGeneralPath::ParallelGeneralPath(const PredictorState& state, GeneralContextModel& general,
                                         WordContextModel& word, SkipContextModel& skip, BilevelImageModel& bilevel,
                                         RecordModel& record, int threads)
    : state_(state),
      general_(general),
      bilevel_(bilevel),
      scheduler_(unitsFor(general, word, skip, record, threads), threads) {}

void ParallelGeneralPath::mix(MixerInputs& mixer) {
  const bool x86 = state_.filterType == FILTER_X86;
  // Both steps change the model that two units work on, so they come before runBit.
  if (x86) general_.createX86Map();
  if (state_.bitIndex == 0) general_.startByteOfMaps();
  // Bit numbers are UnitIndex values: the mask is 23 without x86 and 31 with it.
  uint32_t active = 1u << kOrderUnit | 1u << kWordUnit | 1u << kSkipUnit | 1u << kRecordUnit;
  if (x86) active |= 1u << kX86Unit;
  scheduler_.runBit(active, state_.lastBit);

  auto append = [&](int unit) { mixer.addInputs(scheduler_.inputs(unit).data(), scheduler_.inputs(unit).count()); };
  append(kOrderUnit);
  general_.mixRunTables(mixer);
  append(kWordUnit);
  append(kSkipUnit);
  bilevel_.predict(mixer);
  if (x86) append(kX86Unit);
  append(kRecordUnit);
  general_.selectWeightSets(mixer);
}

}  // namespace kavri
