#pragma once
#include <cstdint>

#include "text/dictionary_sample.h"
#include "text/transform_options.h"
#include "text/word_dictionary.h"

namespace kavri {

// What the text analysis leaves for the encoder of the same file.
struct TextAnalysisResult {
  uint32_t byteCounts[256] = {};  // counts of the sampled bytes (chooses the active pair)
  int mainDictionary = -1;        // position in vykState.sample.names, -1 when none
  int mainLanguageLength = 0;     // name length - 8, 0 when none
  int shortDictionary = -1;
  int shortLanguageLength = 0;    // name length - 14, 0 when none
  int hits[MAX_DICTIONARIES] = {};  // sample words found, per position in vykState.sample.names
};

// The process-wide state of the text transform, shared by the text analysis, the dictionary
// loader and the transform's encoder and decoder. Nothing here is reset between files unless
// the owner of a field says so.
struct VykState {
  TransformOptions transformOptions = 0;
  int transformMode = TRANSFORM_MODE_3;
  WordDictionary dictionary;
  DictionarySample sample;
  TextAnalysisResult analysis;
  bool streamCorrupted = false;  // set by the decoder on a damaged stream; cleared when the next stream starts
};

inline VykState vykState;

}  // namespace kavri
