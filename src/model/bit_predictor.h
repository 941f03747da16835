#pragma once
#include <memory>

namespace kavri {

class GeneralContextModel;
class RefinementChain;
class WeightMixer;

// The only thing the ArithmeticCoder talks to: p is P(next bit = 1) in 1/4096 units, and
// update(bit) is called once after every coded bit to move the models on and set the next p.
//
// Per update: the byte state of predictorState moves on; the mixer learns the bit and takes the
// constant input 256, then the JPEG, match and raster image models add theirs (always, in that
// order); one mixing path picks the weight sets (long match when the match is longer than 400,
// else JPEG, else image, else the general model); the mixed probability is refined through the
// RefinementChain into p.
// The first update books, in this order, R1..R4, the general model's tables and the mixer
// (400 inputs, 1024 weight sets, 4 selections, initial weight 128). Nothing is reset between
// archive members. Requires buildTables() and HistoryBuffer::create() beforehand.
class BitPredictor {
 public:
  BitPredictor();
  ~BitPredictor();
  BitPredictor(const BitPredictor&) = delete;
  BitPredictor& operator=(const BitPredictor&) = delete;

  int p = 2048;
  void update(int bit);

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
  // The mixed 12-bit probability of the next bit, before refinement.
  int mixModels();

  // Declared in creation order, so they are destroyed in reverse.
  std::unique_ptr<RefinementChain> refinement_;
  std::unique_ptr<GeneralContextModel> generalModel_;
  std::unique_ptr<WeightMixer> mixer_;
  int imageColumn_ = 0;  // counts image-path bits, 0..23
};

}  // namespace kavri
