/*
 * Connects the filter interface to the text transform: each encode call gets a fresh encoder,
 * while one decoder lives as long as the filter, since decoding is spread over many calls.
 */
#include "filter/dictionary_filter.h"

#include "text/dictionary_sample.h"
#include "text/text_decoder.h"
#include "text/text_encoder.h"
#include "text/vyk_state.h"
#include "text/word_dictionary.h"

namespace kavri {

DictionaryFilter::DictionaryFilter(PayloadCoder& coder) : Filter(coder), decoder_(std::make_unique<TextDecoder>(*this)) {}

DictionaryFilter::~DictionaryFilter() {
  // The decoder goes first, while the filter it refers to still exists.
  decoder_.reset();
  releaseWordDictionary();
  releaseDictionarySample();
  tmp = nullptr;
}

void DictionaryFilter::encode(FILE* input, int n) {
  auto encoder = std::make_unique<TextEncoder>();
  encoder->encode(input, n, tmp);
}

int DictionaryFilter::decode() { return decoder_->decode(); }

std::optional<uint32_t> DictionaryFilter::dictionaryContentCrc() const { return vykState.dictionary.contentCrc; }

}  // namespace kavri
