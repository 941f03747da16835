#include "model/bit_predictor.h"

#include "model/general_context_model.h"
#include "model/jpeg_model.h"
#include "model/match_predictor.h"
#include "model/predictor_state.h"
#include "model/raster_image_model.h"
#include "model/refinement_chain.h"
#include "model/weight_mixer.h"

namespace kavri {

namespace {
constexpr int kImageColumns = 24;
}  // namespace

BitPredictor::BitPredictor() = default;
BitPredictor::~BitPredictor() = default;

void BitPredictor::createModels() {
  refinement_ = std::make_unique<RefinementChain>();
  generalModel_ = std::make_unique<GeneralContextModel>();
  mixer_ = std::make_unique<WeightMixer>(400, 1024, 4, 128);
}

void BitPredictor::update(int bit) {
  // Nothing books memory between the creation points of the first update, so all models can be
  // created together at its start.
  if (!mixer_) createModels();
  PredictorState& s = predictorState;
  s.takeBit(bit);
  RefinementChain::Contexts refineContexts = RefinementChain::contextsFor(s.partialByte, s.back(1), s.back(2), s.back(3));
  refinement_->prefetch(refineContexts);

  int mixed = mixModels();
  refinement_->learn(bit);
  p = refinement_->refine(mixed, refineContexts);
}

int BitPredictor::mixModels() {
  const PredictorState& s = predictorState;
  WeightMixer& mixer = *mixer_;
  mixer.learn(s.lastBit);
  mixer.addInput(256);  // seen first by every weight set

  int jpeg = JpegModel::instance().predict(mixer);
  int matchLength = MatchPredictor::instance().predict(mixer);
  int rowLength = RasterImageModel::instance().predict(mixer);

  switch (choosePath(jpeg, matchLength, rowLength)) {
    case MixingPath::LongMatch:
      mixer.selectWeightSet(0, 8);
      break;
    case MixingPath::Jpeg:
      mixer.selectWeightSet(1, 8);
      mixer.selectWeightSet(s.partialByte, 256);
      mixer.selectWeightSet(s.back(1), 256);
      break;
    case MixingPath::Image:
      if (++imageColumn_ == kImageColumns) imageColumn_ = 0;
      mixer.selectWeightSet(2, 8);
      mixer.selectWeightSet(imageColumn_, kImageColumns);
      mixer.selectWeightSet((s.back(rowLength) + s.back(3)) >> 4, 32);
      mixer.selectWeightSet(s.partialByte, 256);
      break;
    case MixingPath::General:
      generalModel_->predict(mixer);
      break;
  }
  return mixer.mixOutput();
}

}  // namespace kavri
