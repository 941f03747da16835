#pragma once
#include <cstdio>

#include "text/transform_options.h"

namespace kavri {

// Samples input (the whole file below 61440 bytes, else five pieces of 10240 bytes) against the
// dictionary sample of the last discoverDictionaries() and adjusts vykState.transformOptions
// for it: 0 means "not text". Leaves the byte counts, the sample words found per dictionary and
// the chosen main and short dictionaries in vykState.analysis and rewinds input to its start.
TransformOptions analyzeText(FILE* input);

}  // namespace kavri
