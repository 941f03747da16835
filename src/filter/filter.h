#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "coder/payload_coder.h"
#include "common/filter_type.h"
#include "platform/unlocked_io.h"
#include "text/encoded_input.h"

namespace kavri {

// A reversible per-file transform. encode() writes a whole encoded stream to tmp; decode()
// restores one byte per call, pulling encoded bytes only through nextEncodedByte(), which reads
// tmp while a filter is being checked and the payload coder while extracting.
class Filter : public EncodedInput {
 public:
  explicit Filter(PayloadCoder& coder) : coder(coder) {}

  virtual void encode(FILE* input, int n) = 0;
  virtual int decode() = 0;

  // The CRC-32 of the dictionaries the last encode or decode loaded (none for filters that use
  // none, or when nothing was loaded).
  virtual std::optional<uint32_t> dictionaryContentCrc() const { return std::nullopt; }

  // Final, so the filters' own per-byte calls are direct.
  int nextEncodedByte() final {
    ++consumed;
    if (tmp) return getcUnlocked(tmp);
    return coder.decodeByte();
  }
  bool cutShort() const override { return !tmp && coder.overran(); }

  PayloadCoder& coder;
};

// Type 0 (and 4..255 read from an archive): the stream is the file's bytes unchanged.
class CopyFilter : public Filter {
 public:
  using Filter::Filter;
  void encode(FILE* input, int n) override;
  int decode() override { return nextEncodedByte(); }
};

}  // namespace kavri
