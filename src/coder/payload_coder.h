#pragma once
#include "coder/arithmetic_coder.h"
#include "model/bit_predictor.h"

namespace kavri {

// The one coder of a run, driven by the BitPredictor.
using PayloadCoder = ArithmeticCoder<BitPredictor>;

}  // namespace kavri
