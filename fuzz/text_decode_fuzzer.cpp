// The text transform's decoder on arbitrary streams, and the whole transform on arbitrary files.
//
// Input: a first byte whose low bit chooses. 0: two bytes giving how many bytes to restore (at
// most a few more than the stream holds), then the stream, decoded from the filter's tmp as the
// round-trip check reads it. 1: the rest is a file, encoded and decoded back; a difference is no
// fault (the check then stores the file unfiltered), only crashes and undefined behaviour count.
// The dictionaries are the test fixtures, so streams that name "en" load real word lists.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "filter/dictionary_filter.h"
#include "fuzz_support.h"
#include "text/dictionary_directory.h"

namespace {

using namespace kavri;

PayloadCoder& coder() {
  static bool directorySet = (setDictionaryDirectory(KAVRI_SOURCE_DIR "/tests/text/fixtures/dictionaries"), true);
  (void)directorySet;
  return fuzzing::idleCoder();
}

void decodeArbitraryStream(const uint8_t* data, size_t size) {
  if (size < 2) return;
  int calls = std::min<int>(data[0] << 8 | data[1], static_cast<int>(size) * 4 + 16);
  fuzzing::MemoryFile stream(data + 2, size - 2);
  DictionaryFilter filter(coder());
  filter.tmp = stream.stream();
  for (int i = 0; i < calls; ++i) {
    int b = filter.decode();
    if (b < -1 || b > 255) fuzzing::violated("text decode returned a value outside -1..255");
    if (b < 0) break;
  }
}

void roundTrip(const uint8_t* data, size_t size) {
  fuzzing::MemoryFile file(data, size);
  FILE* encoded = std::tmpfile();  // the stream may be longer than the file
  if (!encoded) std::abort();
  {
    DictionaryFilter filter(coder());
    filter.tmp = encoded;
    filter.encode(file.stream(), static_cast<int>(size));
    std::fflush(encoded);
    std::rewind(encoded);
    for (size_t i = 0; i < size; ++i)
      if (filter.decode() < 0) break;
  }
  std::fclose(encoded);
}

}  // namespace

// Set-up before the first input, so what it keeps for the whole run is no input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  coder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    roundTrip(data + 1, size - 1);
  else
    decodeArbitraryStream(data + 1, size - 1);
  return 0;
}
