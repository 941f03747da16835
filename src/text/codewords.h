#pragma once
#include <cstdint>

#include "text/charset_pair.h"
#include "text/transform_options.h"

namespace kavri {

// Sizes of the four codeword classes: a class-k codeword is k bytes long, its first byte from
// class k, every later byte from the next lower class, the last from class 1.
struct CodewordLayout {
  int A = 0, B = 0, C = 0, D = 0;
  int AplusB = 0, AplusBplusC = 0;
  int AtimesB = 0, AtimesBtimesC = 0;
  int twoByteStart = 0;    // A: first code number of a two-byte codeword
  int threeByteStart = 0;  // A + A*B
  int fourByteStart = 0;   // A + A*B + A*B*C
  int capacity = 0;        // A + A*B + A*B*C + A*B*C*D: indices 1..capacity-1 are usable
};

// The bytes that carry codewords and the bytes that must be escaped with 6 when they occur
// literally. Everything here follows from the options, the active pair's letters and W.
struct Codewords {
  uint8_t codeByte[128] = {};  // rank -> byte, increasing byte order
  int16_t codeRank[256];       // byte -> rank, -1 for a byte that is not a codeword byte
  int codeByteCount = 0;       // n
  bool specialBytes[256] = {};
  CodewordLayout layout;

  Codewords() { clear(); }
  void clear();

  bool isCodewordByte(int byte) const { return codeRank[byte & 255] >= 0; }
  // 1..4 for a codeword byte (the length of a codeword it starts), 0 for any other byte.
  int codewordClass(int byte) const;
};

// Fills codewords from 0x80..0xFF minus the active pair's letters (upper-case ones only without
// OPTION_CAPITAL_CONVERSION). With OPTION_USE_DICTIONARY clear only specialBytes is meaningful
// ({6, 7, 11, 12, 127} plus 8 under OPTION_WORD_SURROROUNDING_MODELING) and no byte is a
// codeword byte. wordCount (W from the dictionary's first line) only matters when some byte
// range holds fewer than 4 candidates and the classes are sized by search.
void computeCodewordLayout(Codewords& codewords, TransformOptions options, const CharsetPair& activePair,
                           int64_t wordCount);

// Writes the codeword of a dictionary index (1 <= index < capacity) into out and returns its
// length, 1 to 4 bytes.
int encodeIndex(const Codewords& codewords, int index, uint8_t out[4]);

// Inverse of encodeIndex for length bytes read by the decoder, the first of class length.
// Later bytes are taken by rank within their expected class without checking it, so a damaged
// codeword gives some index, possibly out of range: the caller must check it against the
// dictionary's count. Never reads beyond length bytes; any input is safe.
int64_t decodeIndex(const Codewords& codewords, const uint8_t* bytes, int length);

}  // namespace kavri
