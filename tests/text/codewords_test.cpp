/*
 * Checks how the byte values 0x80 to 0xFF are divided into codeword classes and how dictionary
 * indices map to codewords built from them. The tests fill a Codewords object through
 * computeCodewordLayout; encodeIndex, decodeIndex and codewordClass then work from that layout, so
 * the layout call has to come first. Lower-case letters of the charset pair take bytes out of the
 * pool. Expected sizes and boundary codewords are written out as numbers, so a layout change that
 * still round-trips is caught too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "text/codewords.h"

namespace kavri {
namespace {

constexpr TransformOptions dictionaryOptions = MODE3_TRANSFORM_OPTIONS;

// The four-byte buffer fits the longest codeword. The bytes come back as ints so that they compare
// with plain number lists and print as numbers on failure.
std::vector<int> codeword(const Codewords& codewords, int index) {
  uint8_t bytes[4];
  int length = encodeIndex(codewords, index, bytes);
  return std::vector<int>(bytes, bytes + length);
}

// Both ends are included, and the counter is an int, so a last of 0xFF would still end the loop.
CharsetPair pairWithLowerLetters(int first, int last) {
  CharsetPair pair;
  for (int byte = first; byte <= last; ++byte) pair.appendLower(static_cast<uint8_t>(byte));
  return pair;
}

TEST(CodewordLayoutTest, WithoutNationalLettersTheClassesAreTheFourByteRanges) {
  Codewords codewords;
  computeCodewordLayout(codewords, dictionaryOptions, CharsetPair(), 0);
  const CodewordLayout& layout = codewords.layout;
  EXPECT_EQ(codewords.codeByteCount, 128);
  EXPECT_EQ(layout.A, 64);
  EXPECT_EQ(layout.B, 32);
  EXPECT_EQ(layout.C, 16);
  EXPECT_EQ(layout.D, 16);
  // The sum of the codewords of each length: 64 + 64*32 + 64*32*16 + 64*32*16*16 = 64 + 2048 +
  // 32768 + 524288.
  EXPECT_EQ(layout.capacity, 559168);
  EXPECT_EQ(codewords.codewordClass(0x80), 1);
  EXPECT_EQ(codewords.codewordClass(0xBF), 1);
  EXPECT_EQ(codewords.codewordClass(0xC0), 2);
  EXPECT_EQ(codewords.codewordClass(0xE0), 3);
  EXPECT_EQ(codewords.codewordClass(0xFF), 4);
  EXPECT_EQ(codewords.codewordClass('a'), 0);
  for (int byte = 0x80; byte <= 0xFF; ++byte) EXPECT_TRUE(codewords.specialBytes[byte]) << byte;
}

// Indices start at 1 and the last byte varies fastest. For 2112, 2112 - 1 - 64 = 2047 = 31*64 +
// 63, which gives 0xC0 + 31 = 0xDF and 0x80 + 63 = 0xBF.
TEST(CodewordLayoutTest, IndicesAtTheClassBoundaries) {
  Codewords codewords;
  computeCodewordLayout(codewords, dictionaryOptions, CharsetPair(), 0);
  struct Case {
    int index;
    std::vector<int> bytes;
  } cases[] = {
      {1, {0x80}},
      {64, {0xBF}},
      {65, {0xC0, 0x80}},  // A + 1
      {66, {0xC0, 0x81}},
      {2112, {0xDF, 0xBF}},  // A + A*B: the last two-byte codeword
      {2113, {0xE0, 0xC0, 0x80}},
      {34880, {0xEF, 0xDF, 0xBF}},
      {34881, {0xF0, 0xE0, 0xC0, 0x80}},
      {559167, {0xFF, 0xEF, 0xDF, 0xBE}},  // capacity - 1, the last usable index (capacity itself never is)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeword(codewords, c.index), c.bytes) << c.index;
    EXPECT_EQ(codewords.codewordClass(c.bytes[0]), int(c.bytes.size())) << c.index;
  }
}

// Every usable index survives the trip through its codeword, for the usual layout and for
// layouts sized by search.
TEST(CodewordLayoutTest, DecodeIndexInvertsEncodeIndex) {
  struct Layout {
    CharsetPair pair;
    int64_t wordCount;
  } layouts[] = {{CharsetPair(), 0}, {pairWithLowerLetters(0xE0, 0xEF), 1000}, {pairWithLowerLetters(0x80, 0xF8), 0}};
  for (const Layout& l : layouts) {
    Codewords codewords;
    computeCodewordLayout(codewords, dictionaryOptions, l.pair, l.wordCount);
    // The usual layout alone has 559167 usable indices, so the checks are ASSERTs: the first
    // mismatch ends the test instead of flooding the log.
    for (int index = 1; index < codewords.layout.capacity; ++index) {
      uint8_t bytes[4];
      int length = encodeIndex(codewords, index, bytes);
      ASSERT_EQ(codewords.codewordClass(bytes[0]), length) << index;
      // After the first byte the classes step down to 1, so a three-byte codeword has classes 3,
      // 2, 1.
      for (int i = 1; i < length; ++i) ASSERT_EQ(codewords.codewordClass(bytes[i]), length - i) << index;
      ASSERT_EQ(decodeIndex(codewords, bytes, length), index);
    }
  }
}

TEST(CodewordLayoutTest, ClassesAreSizedBySearchWhenARangeIsShort) {
  // 0xE0..0xEF are letters: 112 candidates, q = 28.
  CharsetPair pair = pairWithLowerLetters(0xE0, 0xEF);
  struct Case {
    int64_t wordCount;
    int k;
  } cases[] = {
      {-1, 0},        // W < 0 already holds for k = 0
      {0, 1},         // 1*1*1*111 > 0
      {880, 3},       // 2*2*2*110 = 880 is not above W
      {879, 2},
      {1 << 30, 28},  // no k below q is enough: q
  };
  // The smallest k whose product exceeds W sizes B, C and D, and A gets the rest. For W = 880, k =
  // 3 leaves A = 112 - 9 = 103 and a capacity of 103 + 309 + 927 + 2781 = 4120. With k = 0 there
  // are 112 one-byte codewords and no longer ones.
  for (const Case& c : cases) {
    Codewords codewords;
    computeCodewordLayout(codewords, dictionaryOptions, pair, c.wordCount);
    const CodewordLayout& layout = codewords.layout;
    EXPECT_EQ(codewords.codeByteCount, 112);
    EXPECT_EQ(layout.B, c.k) << c.wordCount;
    EXPECT_EQ(layout.C, c.k);
    EXPECT_EQ(layout.D, c.k);
    EXPECT_EQ(layout.A, 112 - 3 * c.k);
    int A = layout.A, k = c.k;
    EXPECT_EQ(layout.capacity, A + A * k + A * k * k + A * k * k * k);
    EXPECT_FALSE(codewords.isCodewordByte(0xE5));
    EXPECT_FALSE(codewords.specialBytes[0xE5]);
  }
}

// The candidates 0xFD to 0xFF give capacity 3 but usable indices 1 and 2, so 0xFF stands for no
// index.
TEST(CodewordLayoutTest, FewerThanFourCandidatesMakeOneClass) {
  Codewords codewords;
  computeCodewordLayout(codewords, dictionaryOptions, pairWithLowerLetters(0x80, 0xFC), 0);
  EXPECT_EQ(codewords.codeByteCount, 3);
  EXPECT_EQ(codewords.layout.A, 3);
  EXPECT_EQ(codewords.layout.capacity, 3);
  EXPECT_EQ(codeword(codewords, 1), std::vector<int>{0xFD});
  EXPECT_EQ(codeword(codewords, 2), std::vector<int>{0xFE});

  // With capital conversion off the upper-case 0xFF leaves the pool as well and nothing remains.
  // The object is reused, so the earlier count of 3 must be overwritten.
  CharsetPair everyByte = pairWithLowerLetters(0x80, 0xFE);
  everyByte.appendUpper(0xFF);
  computeCodewordLayout(codewords, dictionaryOptions & ~OPTION_CAPITAL_CONVERSION, everyByte, 0);
  EXPECT_EQ(codewords.codeByteCount, 0);
  EXPECT_EQ(codewords.layout.capacity, 0);
}

// The lower-case letter takes one of the 128 bytes, leaving 127; without conversion the capital
// takes another, leaving 126.
TEST(CodewordLayoutTest, CapitalsStayCodewordBytesOnlyUnderCapitalConversion) {
  CharsetPair pair;
  pair.appendUpper(0xC0);
  pair.appendLower(0xE0);
  Codewords codewords;
  computeCodewordLayout(codewords, dictionaryOptions, pair, 0);
  EXPECT_TRUE(codewords.isCodewordByte(0xC0));
  EXPECT_FALSE(codewords.isCodewordByte(0xE0));
  EXPECT_EQ(codewords.codeByteCount, 127);
  computeCodewordLayout(codewords, dictionaryOptions & ~OPTION_CAPITAL_CONVERSION, pair, 0);
  EXPECT_FALSE(codewords.isCodewordByte(0xC0));
  EXPECT_FALSE(codewords.specialBytes[0xC0]);
  EXPECT_EQ(codewords.codeByteCount, 126);
}

TEST(CodewordLayoutTest, WithoutDictionaryOnlyTheMarkersAreSpecial) {
  for (TransformOptions surrounding : {TransformOptions(0), OPTION_WORD_SURROROUNDING_MODELING}) {
    Codewords codewords;
    computeCodewordLayout(codewords, OPTION_PURE_TEXT | surrounding, CharsetPair(), 0);
    std::vector<int> special;
    for (int byte = 0; byte < 256; ++byte) {
      if (codewords.specialBytes[byte]) special.push_back(byte);
      EXPECT_FALSE(codewords.isCodewordByte(byte));
    }
    // Byte 8 is a marker only under the surrounding rule, so without that rule it needs no escape.
    std::vector<int> expected = surrounding ? std::vector<int>{6, 7, 8, 11, 12, 127} : std::vector<int>{6, 7, 11, 12, 127};
    EXPECT_EQ(special, expected);
  }
}

}  // namespace
}  // namespace kavri
