/*
 * Turns each coded bit into the probability of the next one by running the models over shared
 * state and mixing what they add. Work goes one of two ways: update does it all at once, while
 * moveModels fills a BitRecord that mixRecord later turns into the same probability. Both ways go
 * through addModelInputs, where three models run first and their results choose the path that
 * supplies the weight sets.
 */
#include "model/bit_predictor.h"

#include <system_error>

#include "common/memory_ledger.h"
#include "model/bilevel_image_model.h"
#include "model/bit_record.h"
#include "model/general_context_model.h"
#include "model/jpeg_model.h"
#include "model/map_scheduler.h"
#include "model/match_predictor.h"
#include "model/parallel_general_path.h"
#include "model/raster_image_model.h"
#include "model/record_model.h"
#include "model/refinement_chain.h"
#include "model/skip_context_model.h"
#include "model/weight_mixer.h"
#include "model/word_context_model.h"

namespace kavri {

namespace {
constexpr int kImageColumns = 24;
}  // namespace

// The mixer rounds its inputs up to a multiple of 8; a record must hold as many.
static_assert(BitRecord::kInputCapacity % 8 == 0);

BitPredictor::BitPredictor() : history_(static_cast<uint32_t>(MemoryLedger::mem()) * 8) {
  // The state points into this object's own history buffer, so the buffer has to live as long as
  // the models reading through the state.
  state_.history = history_.data();
  state_.historyMask = history_.mask();
}

// Defined here because the header only forward-declares the models, and unique_ptr needs their
// complete types to destroy them.
BitPredictor::~BitPredictor() = default;

void BitPredictor::createModels() {
  refinement_ = std::make_unique<RefinementChain>();
  generalModel_ = std::make_unique<GeneralContextModel>(state_);
  // A record's selections are copied into the mixer whole.
  static_assert(BitRecord::kSelectionCapacity <= WeightMixer::kMaxSelections);
  mixer_ = std::make_unique<WeightMixer>(BitRecord::kInputCapacity, BitRecord::kWeightSets, BitRecord::kSelectionCapacity, 128);
  jpegModel_ = std::make_unique<JpegModel>(state_);
  matchPredictor_ = std::make_unique<MatchPredictor>(state_);
  rasterModel_ = std::make_unique<RasterImageModel>(state_);
  mixing_ = {mixer_.get(), refinement_.get()};
  if (MemoryLedger::mem() >= GeneralContextModel::kTextModelsMem) {
    wordModel_ = std::make_unique<WordContextModel>(state_);
    skipModel_ = std::make_unique<SkipContextModel>(state_);
    bilevelModel_ = std::make_unique<BilevelImageModel>(state_);
    recordModel_ = std::make_unique<RecordModel>(state_);
    if (int threads = modelThreads(); threads > 1 && !mixesElsewhere_) {
      try {
        parallelPath_ = std::make_unique<ParallelGeneralPath>(state_, *generalModel_, *wordModel_, *skipModel_,
                                                              *bilevelModel_, *recordModel_, threads);
      } catch (const std::system_error&) {
        parallelPath_.reset();  // no threads to be had: all on this one, the same bits
      }
    }
  }
}

// The state moves first because contexts and models read it as it stands after the bit. The
// refinement entries are asked for early, so they can arrive while the models run. Mixer and chain
// each learn before their next prediction, since learning concerns the inputs and entries the last
// one used.
void BitPredictor::update(int bit) {
  // Nothing books memory between the points where the first update used to create each model
  // (the first bit takes the general path), so all are created together at its start.
  if (!mixer_) createModels();
  state_.takeBit(bit);
  RefinementChain::Contexts refineContexts = nextRefineContexts();
  refinement_->prefetch(refineContexts);
  mixer_->learn(bit);
  addModelInputs(*mixer_);
  int mixed = mixer_->mixOutput();
  refinement_->learn(bit);
  p = refinement_->refine(mixed, refineContexts);
}

void BitPredictor::moveModels(int bit, BitRecord& record) {
  if (!mixer_) createModels();
  state_.takeBit(bit);
  record.clear();
  record.bit = bit;
  record.contexts = nextRefineContexts();
  addModelInputs(record);
}

// Reaches the predictor only through mixing_, since the model thread may be changing the other
// fields meanwhile.
int BitPredictor::mixRecord(const BitRecord& record) {
  RefinementChain& refinement = *mixing_.refinement;
  WeightMixer& mixer = *mixing_.mixer;
  refinement.prefetch(record.contexts);
  mixer.learn(record.bit);
  mixer.take(record);
  // The record leaves the deferred slots' places unfilled, so they are filled in the mixer's own
  // inputs before mixOutput reads them.
  for (const DeferredSlots& deferred : record.deferred())
    HashedContextMap::fillDeferredSlots(deferred, mixer.inputAt(deferred.offset));
  int mixed = mixer.mixOutput();
  refinement.learn(record.bit);
  return refinement.refine(mixed, record.contexts);
}

RefinementChain::Contexts BitPredictor::nextRefineContexts() const {
  const PredictorState& s = state_;
  return RefinementChain::contextsFor(s.partialByte, s.back(1), s.back(2), s.back(3));
}

void BitPredictor::addModelInputs(MixerInputs& mixer) {
  const PredictorState& s = state_;
  mixer.addInput(256);  // seen first by every weight set

  int jpeg = jpegModel_->predict(mixer);
  int matchLength = matchPredictor_->predict(mixer);
  int rowLength = rasterModel_->predict(mixer);

  const MixingPath path = choosePath(jpeg, matchLength, rowLength);
  if (path != MixingPath::General && parallelPath_) parallelPath_->noteOtherBit();
  switch (path) {
    case MixingPath::LongMatch:
      // The first selection tells the paths apart: 0, 1 and 2 here, 8 and up on the general path.
      mixer.selectWeightSet(0, 8);
      break;
    case MixingPath::Jpeg:
      mixer.selectWeightSet(1, 8);
      mixer.selectWeightSet(s.partialByte, 256);
      mixer.selectWeightSet(s.back(1), 256);
      break;
    case MixingPath::Image:
      // Advances on image-path bits only, so after an interruption it resumes where it stopped.
      if (++imageColumn_ == kImageColumns) imageColumn_ = 0;
      mixer.selectWeightSet(2, 8);
      mixer.selectWeightSet(imageColumn_, kImageColumns);
      // Two bytes add up to at most 510, and 510 >> 4 is 31, the last of 32 sets; 200 and 100 give
      // 300 >> 4 = 18.
      mixer.selectWeightSet((s.back(rowLength) + s.back(3)) >> 4, 32);
      mixer.selectWeightSet(s.partialByte, 256);
      break;
    case MixingPath::General:
      mixGeneralPath(mixer);
      break;
  }
}

void BitPredictor::mixGeneralPath(MixerInputs& mixer) {
  if (parallelPath_ && parallelPath_->takesNextBit()) {
    // Returning here skips selectWeightSets too, so mix has to supply the selections as well as
    // the inputs.
    parallelPath_->mix(mixer);
    return;
  }
  generalModel_->mixContexts(mixer);
  // The word model stands for all four text-side models, which are created together.
  if (wordModel_) {
    wordModel_->predict(mixer);
    skipModel_->predict(mixer);
    bilevelModel_->predict(mixer);
    // These inputs precede the record model's, whose places among the inputs therefore shift for
    // x86 members.
    if (state_.filterType == FILTER_X86) generalModel_->mixX86Contexts(mixer);
    recordModel_->predict(mixer);
  }
  generalModel_->selectWeightSets(mixer);
}

}  // namespace kavri
