#pragma once
#include <memory>

#include "model/history_buffer.h"
#include "model/predictor_state.h"
#include "model/refinement_chain.h"

namespace kavri {

class BilevelImageModel;
class BitRecord;
class GeneralContextModel;
class JpegModel;
class MixerInputs;
class MatchPredictor;
class ParallelGeneralPath;
class RasterImageModel;
class RecordModel;
class SkipContextModel;
class WeightMixer;
class WordContextModel;

// The only thing the ArithmeticCoder talks to: p is P(next bit = 1) in 1/4096 units, and
// update(bit) is called once after every coded bit to move the models on and set the next p.
//
// It owns the predictor state (history, partial byte, filter type) and every model, and hands
// each model the state it reads. Per update: the state moves on; the mixer learns the bit and
// takes the constant input 256, then the JPEG, match and raster image models add theirs (always,
// in that order); one mixing path picks the weight sets (long match when the match is longer than
// 400, else JPEG, else image, else the general path); the mixed probability is refined through
// the RefinementChain into p. The general path mixes the general context model's contexts, then
// from MEM 131072 on the word, skip and bilevel image models, x86Map for x86 members and the
// record model, then makes the general model's four selections.
//
// Construction books the HistoryBuffer (MEM * 8 bytes). The first update creates the models and
// books, in this order, R1..R4, the general model's tables, the mixer (400 inputs, 1024 weight
// sets, 4 selections, initial weight 128), the JPEG parser, the match table, the raster image
// maps and from MEM 131072 on the word, skip, bilevel image and record models. Nothing is reset
// between archive members. Requires buildTables() and the run's MEM beforehand.
class BitPredictor {
 public:
  BitPredictor();
  ~BitPredictor();
  BitPredictor(const BitPredictor&) = delete;
  BitPredictor& operator=(const BitPredictor&) = delete;

  int p = 2048;
  void update(int bit);

  // update split in two for a mixer on another thread. moveModels moves the models on with bit
  // and puts their work for the next bit into record; mixRecord, on the mixing thread and in the
  // same order, does the rest and returns what update would have set p to (p is left alone). Say mixesElsewhere() before the first
  // bit, so that no other model threads start; then only these two are used.
  void mixesElsewhere() { mixesElsewhere_ = true; }
  void moveModels(int bit, BitRecord& record);
  int mixRecord(const BitRecord& record);

  // The type of the member whose stream is coded next (0 while a type byte is coded).
  void setFilterType(int type) { state_.filterType = type; }
  // Before the first bit of a byte, where the coder knows the byte: the models then ask ahead
  // only for the memory that byte leads to. Changes no prediction.
  void setKnownByte(int c) { state_.knownByte = c; }
  const PredictorState& state() const { return state_; }
  // Null before the first update; for inspection.
  const GeneralContextModel* generalModel() const { return generalModel_.get(); }

  enum class MixingPath { LongMatch, Jpeg, Image, General };
  static constexpr int kLongMatch = 400;
  // The first path that applies: a match longer than 400 bytes, then JPEG data, then image
  // data (a non-zero row length), else the general model.
  static MixingPath choosePath(int jpeg, int matchLength, int rowLength) {
    if (matchLength > kLongMatch) return MixingPath::LongMatch;
    if (jpeg != 0) return MixingPath::Jpeg;
    if (rowLength != 0) return MixingPath::Image;
    return MixingPath::General;
  }

 private:
  void createModels();
  RefinementChain::Contexts nextRefineContexts() const;
  // Every model's inputs and selections for the next bit, in the format's order.
  void addModelInputs(MixerInputs& mixer);
  void mixGeneralPath(MixerInputs& mixer);

  HistoryBuffer history_;
  PredictorState state_;
  // Created in this order by the first update (the text-side models from MEM 131072 on only),
  // destroyed in reverse.
  std::unique_ptr<RefinementChain> refinement_;
  std::unique_ptr<GeneralContextModel> generalModel_;
  std::unique_ptr<WeightMixer> mixer_;
  std::unique_ptr<JpegModel> jpegModel_;
  std::unique_ptr<MatchPredictor> matchPredictor_;
  std::unique_ptr<RasterImageModel> rasterModel_;
  std::unique_ptr<WordContextModel> wordModel_;
  std::unique_ptr<SkipContextModel> skipModel_;
  std::unique_ptr<BilevelImageModel> bilevelModel_;
  std::unique_ptr<RecordModel> recordModel_;
  // With more than one model thread (modelThreads()); destroyed first, so its threads end
  // before the models they run.
  std::unique_ptr<ParallelGeneralPath> parallelPath_;
  int imageColumn_ = 0;  // counts image-path bits, 0..23
  bool mixesElsewhere_ = false;
  // All mixRecord reads of the predictor, on cache lines of their own: the model thread writes
  // the fields around them on every bit.
  struct alignas(64) MixingSide {
    WeightMixer* mixer = nullptr;
    RefinementChain* refinement = nullptr;
  };
  MixingSide mixing_;
};

}  // namespace kavri
