#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "coder/payload_coder.h"

namespace kavri {

// Filter types as recorded by the type byte in front of each member's encoded stream.
enum FilterType { FILTER_COPY = 0, FILTER_X86 = 1, FILTER_TEXT = 2, FILTER_BINARY_TEXT = 3 };

// A reversible per-file transform. encode() writes a whole encoded stream to tmp; decode()
// restores one byte per call, pulling encoded bytes only through nextEncodedByte(), which reads
// tmp while a filter is being checked and the payload coder while extracting.
class Filter {
 public:
  explicit Filter(PayloadCoder& coder) : coder(coder) {}
  virtual ~Filter() = default;

  virtual void encode(FILE* input, int n) = 0;
  virtual int decode() = 0;

  // The CRC-32 of the dictionaries the last encode or decode loaded (none for filters that use
  // none, or when nothing was loaded).
  virtual std::optional<uint32_t> dictionaryContentCrc() const { return std::nullopt; }

  // Next encoded byte (0..255), or -1 past the end of tmp; every call counts in consumed.
  int nextEncodedByte() {
    ++consumed;
    if (tmp) return std::getc(tmp);
    return coder.decodeByte();
  }

  PayloadCoder& coder;
  FILE* tmp = nullptr;
  int consumed = 0;
  // How many bytes decode() will be asked for, when the caller knows it (-1 otherwise); lets a
  // decoder refuse a damaged length instead of pulling gigabytes for a small file.
  int32_t decodedSize = -1;
  // Set by a decoder that found its stream damaged or could not restore it (a dictionary it
  // needs is missing): why, for the user. decode() then returns -1 for the rest of the file.
  std::string failure;
};

// Type 0 (and 4..255 read from an archive): the stream is the file's bytes unchanged.
class CopyFilter : public Filter {
 public:
  using Filter::Filter;
  void encode(FILE* input, int n) override;
  int decode() override { return nextEncodedByte(); }
};

}  // namespace kavri
