#pragma once
#include <cstdint>

#include "model/adaptive_maps.h"
#include "common/aligned_array.h"
#include "common/compiler.h"
#include "model/weight_mixer.h"

namespace kavri {

class JpegParser;
struct PredictorState;

// Predicts the bits of a JPEG scan from the Huffman decoder's state: the partial code, the
// position in the MCU and in the zigzag order, the recent run/size symbols, the DC value, the
// same coefficient one MCU back and one MCU row up, and the sizes of earlier blocks.
//
// Nineteen context hashes address elements of bit-history states in a private table of MEM
// elements of 9 bytes (a 16-bit check, the context's own state, and the states after one and two
// further code bits), in buckets of 8 kept in order of recency. The hashes and bucket searches are
// redone when a code completes and at least every third bit; in between each context steps down
// its element's tree by the last code bit. The 19 predictions and a bias go to a private mixer
// (3 weight sets by bias, coefficient, MCU position), then through two RefineMaps; the result is
// one input to the caller's mixer. Nothing is reset between images.
class JpegCoefficientModel {
 public:
  static constexpr int CONTEXTS = 19;

  // Books coefStates (9 x MEM bytes), the hashes, the state references, the maps, the mixer and
  // the two refiners, in that order.
  explicit JpegCoefficientModel(const PredictorState& state);

  // Updates the states with the bit just coded and adds exactly one input to mixer. Returns false,
  // adding nothing, when the decoder's MCU position lies outside its block tables (the caller
  // then abandons the image).
  bool predict(const JpegParser& decoder, MixerInputs& mixer);

  // Offset of byte 2 (the context's own state) of the element that now holds context hash h;
  // moves it to the front of its bucket, replacing a low-priority element if h is new.
  uint32_t findElement(uint32_t h);
  // Asks the processor for the bucket findElement(h) will search: its 72 bytes start 8-byte
  // aligned in a line-aligned table, so they span exactly the lines of their first and last
  // bytes. Changes nothing.
  void prefetchElementBucket(uint32_t h) const {
    const uint8_t* bucket = coefStates_.data() + static_cast<size_t>((h * 8) & elementMask_) * ELEMENT_SIZE;
    prefetchLine(bucket);
    prefetchLine(bucket + BUCKET_ELEMENTS * ELEMENT_SIZE - 1);
  }

  // The element table (9 x MEM bytes), open to tests that arrange bucket contents.
  uint8_t* coefStates() { return coefStates_.data(); }

 private:
  static constexpr int ELEMENT_SIZE = 9;
  static constexpr int BUCKET_ELEMENTS = 8;

  // The 19 context hashes of the coming code bits (at a code's start, else every third bit).
  void hashContexts(const JpegParser& decoder, uint32_t partialCode, int coef, int component);
  // Selects the private mixer's weight sets and refines its output by the partial code and the
  // coefficient; the probability of the coming bit.
  int refinedOutput(int bit, uint32_t partialCode, int coef, int mcuPos);

  const PredictorState& state_;
  uint32_t elementMask_;
  AlignedArray<uint8_t> coefStates_;
  AlignedArray<uint32_t> coefHashes_;
  AlignedArray<uint32_t> statePointers_;  // offsets into coefStates
  bool statePointersSet_ = false;
  HistoryMap coefMaps_[CONTEXTS];
  WeightMixer coefMixer_;
  RefineMap codeRefiner_;
  RefineMap coefRefiner_;
  int refreshPhase_ = 2;
};

}  // namespace kavri
