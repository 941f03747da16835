#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kavri {

// Where the decoder of a transformed stream reads it from: tmp while a file is checked right
// after encoding, the payload coder while extracting. The filter framework implements it.
class EncodedInput {
 public:
  virtual ~EncodedInput() = default;

  // Next encoded byte (0..255), or -1 past the end of tmp; every call counts in consumed.
  virtual int nextEncodedByte() = 0;
  // True once the bytes being read need more than their source holds (a truncated archive):
  // nothing more is worth reading.
  virtual bool cutShort() const { return false; }

  FILE* tmp = nullptr;
  int consumed = 0;
  // How many bytes decoding will be asked for, when the caller knows it (-1 otherwise); lets a
  // decoder refuse a damaged length instead of pulling gigabytes for a small file.
  int32_t decodedSize = -1;
  // The content CRC the archive's record holds for the dictionaries of this file, when known:
  // where both dictionary folders hold a file of the name the stream gives, the copies that
  // match it are the ones used.
  std::optional<uint32_t> expectedDictionaryCrc;
  // Set by a decoder that found its stream damaged or could not restore it (a dictionary it
  // needs is missing): why, for the user. Decoding then returns -1 for the rest of the file.
  std::string failure;
};

}  // namespace kavri
