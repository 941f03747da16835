/*
 * Sorts the high bytes that the active letters leave free into four classes and turns dictionary
 * indices into codewords of one to four bytes and back. computeCodewordLayout must run first, as
 * it fills the rank tables, class sizes and start numbers that encodeIndex and decodeIndex share.
 * Both directions need the same layout, or the same bytes may stand for another index.
 */
#include "text/codewords.h"

#include <cstring>
#include <initializer_list>

namespace kavri {

void Codewords::clear() {
  std::memset(codeByte, 0, sizeof codeByte);
  // Rank 0 is a real rank, so a byte without one is marked -1.
  for (int16_t& rank : codeRank) rank = -1;
  std::memset(specialBytes, 0, sizeof specialBytes);
  codeByteCount = 0;
  layout = CodewordLayout();
}

int Codewords::codewordClass(int byte) const {
  int rank = codeRank[byte & 255];
  if (rank < 0) return 0;
  if (rank < layout.A) return 1;
  if (rank < layout.AplusB) return 2;
  if (rank < layout.AplusBplusC) return 3;
  return 4;
}

void computeCodewordLayout(Codewords& codewords, TransformOptions options, const CharsetPair& activePair,
                           int64_t wordCount) {
  codewords.clear();
  const bool useDictionary = options & OPTION_USE_DICTIONARY;
  bool candidate[256] = {};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    candidate[byte] = true;
    if (!useDictionary) continue;
    // Capitals only reach the output when they are not folded behind a marker.
    if (activePair.isLower(byte)) candidate[byte] = false;
    if (activePair.isUpper(byte) && !(options & OPTION_CAPITAL_CONVERSION)) candidate[byte] = false;
  }

  if (useDictionary) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) codewords.specialBytes[byte] = candidate[byte];
  }
  for (int marker : {6, 7, 11, 12, 127}) codewords.specialBytes[marker] = true;
  if (options & OPTION_WORD_SURROROUNDING_MODELING) codewords.specialBytes[8] = true;
  if (!useDictionary) return;

  int n = 0;
  int rangeCounts[4] = {};
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (!candidate[byte]) continue;
    codewords.codeByte[n] = static_cast<uint8_t>(byte);
    codewords.codeRank[byte] = static_cast<int16_t>(n);
    ++n;
    ++rangeCounts[byte < 0xC0 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3];
  }
  codewords.codeByteCount = n;

  CodewordLayout& layout = codewords.layout;
  // Ranks follow byte order, so here the classes coincide with the byte ranges: with all 128 bytes
  // free the sizes are 64, 32, 16 and 16.
  if (rangeCounts[0] >= 4 && rangeCounts[1] >= 4 && rangeCounts[2] >= 4 && rangeCounts[3] >= 4) {
    layout.A = rangeCounts[0];
    layout.B = rangeCounts[1];
    layout.C = rangeCounts[2];
    layout.D = rangeCounts[3];
  } else {
    int q = n / 4;
    if (q < 1) {
      // With fewer than four bytes there are only one-byte codewords: the other classes stay empty
      // and capacity comes out as n.
      layout.A = n;
    } else {
      // The smallest upper classes whose four-byte codewords alone exceed W; q when none does.
      int k = 0;
      while (k < q && !(wordCount < int64_t(k) * k * k * (n - k))) ++k;
      layout.B = layout.C = layout.D = k;
      layout.A = n - 3 * k;
    }
  }
  layout.AplusB = layout.A + layout.B;
  layout.AplusBplusC = layout.AplusB + layout.C;
  layout.AtimesB = layout.A * layout.B;
  layout.AtimesBtimesC = layout.AtimesB * layout.C;
  // Code numbers count from 0 through the shorter codewords first. Sizes 64, 32, 16 and 16 give
  // starts 64, 2112 and 34880 and a capacity of 559168.
  layout.twoByteStart = layout.A;
  layout.threeByteStart = layout.A + layout.AtimesB;
  layout.fourByteStart = layout.threeByteStart + layout.AtimesBtimesC;
  layout.capacity = layout.fourByteStart + layout.AtimesBtimesC * layout.D;
}

// Takes index - 1 as the code number, subtracts the start of its length group and writes the rest
// as digits, the last byte changing fastest. With sizes 64, 32, 16 and 16, index 100 gives x = 99
// and y = 35, so ranks 64 and 35, bytes 0xC0 0xA3. The range of index is not checked here.
int encodeIndex(const Codewords& codewords, int index, uint8_t out[4]) {
  const CodewordLayout& layout = codewords.layout;
  const uint8_t* t = codewords.codeByte;
  const int A = layout.A;
  int x = index - 1;
  if (x < A) {
    out[0] = t[x];
    return 1;
  }
  if (x < layout.threeByteStart) {
    int y = x - A;
    out[0] = t[A + y / A];
    out[1] = t[y % A];
    return 2;
  }
  if (x < layout.fourByteStart) {
    int y = x - layout.threeByteStart;
    out[0] = t[layout.AplusB + y / layout.AtimesB];
    out[1] = t[A + (y % layout.AtimesB) / A];
    out[2] = t[y % A];
    return 3;
  }
  int y = x - layout.fourByteStart;
  out[0] = t[layout.AplusBplusC + y / layout.AtimesBtimesC];
  out[1] = t[layout.AplusB + (y % layout.AtimesBtimesC) / layout.AtimesB];
  out[2] = t[A + (y % layout.AtimesB) / A];
  out[3] = t[y % A];
  return 4;
}

// Adds up the digits in 64 bits. A byte without a rank counts as -1, so the result may be zero or
// negative as well as too large. With the sizes 64, 32, 16 and 16, 0xC0 0xA3 gives 64 + 0 * 64 +
// 35 + 1 = 100.
int64_t decodeIndex(const Codewords& codewords, const uint8_t* bytes, int length) {
  const CodewordLayout& layout = codewords.layout;
  auto rank = [&](int i) { return int64_t(codewords.codeRank[bytes[i]]); };
  int64_t x;
  switch (length) {
    case 1:
      x = rank(0);
      break;
    case 2:
      x = layout.twoByteStart + (rank(0) - layout.A) * layout.A + rank(1);
      break;
    case 3:
      x = layout.threeByteStart + (rank(0) - layout.AplusB) * layout.AtimesB + (rank(1) - layout.A) * layout.A +
          rank(2);
      break;
    case 4:
      x = layout.fourByteStart + (rank(0) - layout.AplusBplusC) * layout.AtimesBtimesC +
          (rank(1) - layout.AplusB) * layout.AtimesB + (rank(2) - layout.A) * layout.A + rank(3);
      break;
    default:
      return 0;
  }
  return x + 1;
}

}  // namespace kavri
