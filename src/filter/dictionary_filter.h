#pragma once
#include <cstdint>
#include <memory>

#include "filter/filter.h"

namespace kavri {

class TextDecoder;

// Types 2 (text) and 3 (binary with text): the word-replacing text transform. encode() writes
// the transformed stream of the file into tmp; decode() restores the file a byte per call, from
// tmp while the file is checked and from the payload coder while extracting. Creating one touches
// no file; the decoder's staging file is its own unique temporary file, deleted with the filter.
class DictionaryFilter : public Filter {
 public:
  explicit DictionaryFilter(PayloadCoder& coder);
  // Frees the dictionary buffers the analysis or the transform allocated.
  ~DictionaryFilter() override;

  void encode(FILE* input, int n) override;
  int decode() override;
  std::optional<uint32_t> dictionaryContentCrc() const override;

 private:
  std::unique_ptr<TextDecoder> decoder_;
};

}  // namespace kavri
