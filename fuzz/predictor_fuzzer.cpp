// The BitPredictor fed arbitrary bytes as a coded stream: every bit goes through update, so the
// detectors and parsers of the special models (JPEG, BMP, TIFF, records, 1-bit images, matches,
// words) see whatever the input holds.
//
// Input: the first byte sets the predictor's filter type (its low two bits, as the type bytes 0..3
// do), the rest is the stream. The predictor and every model keep their state from input to input,
// as they do from file to file.
#include <cstdint>

#include "fuzz_support.h"
#include "model/bit_predictor.h"

namespace {
kavri::BitPredictor* predictor = nullptr;
}  // namespace

// Set-up before the first input, so what it keeps for the whole run is no input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kavri::fuzzing::startModels('1');
  predictor = new kavri::BitPredictor;
  // The models are created on the first update: that too belongs to the set-up. A whole byte,
  // so that the inputs' bytes stay on the predictor's byte boundaries.
  for (int i = 0; i < 8; ++i) predictor->update(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavri;
  if (size == 0) return 0;
  predictor->setFilterType(data[0] & 3);
  for (size_t i = 1; i < size; ++i) {
    for (int shift = 7; shift >= 0; --shift) {
      predictor->update((data[i] >> shift) & 1);
      if (predictor->p < 0 || predictor->p > 4095) fuzzing::violated("predictor p outside 0..4095");
    }
  }
  return 0;
}
