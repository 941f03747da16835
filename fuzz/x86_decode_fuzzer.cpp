// The x86 filter's decoder on arbitrary streams, and its encoder on arbitrary files.
//
// Input: two bytes giving how many bytes to restore (at most a few more than the stream holds) (as an entry line would, whatever the stream's
// own header says), then the stream. The whole input, taken as a file, must also survive encode
// and decode unchanged, since the filter claims to be exactly reversible.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "filter/x86_filter.h"
#include "fuzz_support.h"

namespace {

using namespace kavri;

PayloadCoder& coder() { return fuzzing::idleCoder(); }

void decodeArbitraryStream(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // Past the end of the stream every call is alike, so a few more calls than stream bytes will do.
  int calls = std::min<int>(data[0] << 8 | data[1], static_cast<int>(size) * 2 + 16);
  fuzzing::MemoryFile stream(data + 2, size - 2);
  X86Filter filter(coder());
  filter.tmp = stream.stream();
  for (int i = 0; i < calls; ++i) {
    int b = filter.decode();
    if (b < 0 || b > 255) fuzzing::violated("x86 decode returned a value outside 0..255");
  }
}

void roundTrip(const uint8_t* data, size_t size) {
  fuzzing::MemoryFile file(data, size);
  fuzzing::MemoryFile encoded(nullptr, 0, size + 64);
  X86Filter encoder(coder());
  encoder.tmp = encoded.stream();
  encoder.encode(file.stream(), static_cast<int>(size));
  std::fflush(encoded.stream());
  long length = std::ftell(encoded.stream());
  if (length != static_cast<long>(size) + 8) fuzzing::violated("x86 stream is not 8 bytes longer than its file");
  std::rewind(encoded.stream());
  X86Filter decoder(coder());
  decoder.tmp = encoded.stream();
  for (size_t i = 0; i < size; ++i)
    if (decoder.decode() != data[i]) fuzzing::violated("x86 filter does not restore its input");
  // An empty file is never decoded, so its header is never read (and it is stored unfiltered).
  if (size > 0 && decoder.consumed != length) fuzzing::violated("x86 decoder reads a different length than was written");
}

}  // namespace

// Set-up before the first input, so what it keeps for the whole run is no input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  coder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  decodeArbitraryStream(data, size);
  roundTrip(data, size);
  return 0;
}
