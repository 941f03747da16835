#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codewords.h"
#include "tools/word_order.h"

namespace kavri {
namespace {

using Words = std::vector<std::string>;

TEST(WordOrderTest, ReversedSpellingComparesFromTheLastByte) {
  struct Case {
    const char* a;
    const char* b;
    bool before;
  } cases[] = {
      {"walked", "talking", true},   // d before g
      {"talked", "walked", true},    // same ending, then t before w
      {"ed", "walked", true},        // an ending comes before the words that end with it
      {"walked", "walked", false},
      {"caf\xE9", "cafz", false},    // bytes as unsigned values: 0xE9 after z
  };
  for (const Case& c : cases) EXPECT_EQ(reversedSpellingBefore(c.a, c.b), c.before) << c.a << " " << c.b;
}

// Indices 62..64 have one-byte codewords, 65 on two bytes: the words keep their codeword
// lengths, each length ordered by level and then by reversed spelling; words that take no
// index lead.
TEST(WordOrderTest, EachCodewordLengthKeepsItsWords) {
  Codewords codewords;
  computeCodewordLayout(codewords, MODE3_TRANSFORM_OPTIONS, CharsetPair(), 0);
  const Words words{"running", "the", "jumped", "walked", "talking", "and", "sings", "rings", "hopped"};
  const std::vector<bool> takesIndex{true, false, true, true, true, false, true, true, true};
  const WordLevels levels{{"running", 2}, {"jumped", 1}, {"walked", 1}, {"sings", 3}, {"rings", 3}};
  EXPECT_EQ(orderWithinCodewordLengths(words, takesIndex, codewords.layout, 62, levels),
            (Words{"the", "and",                     // no index
                   "walked", "jumped", "running",    // one byte: level 1 by ending, then level 2
                   "rings", "sings", "hopped", "talking"}));  // two bytes: level 3, then no level
  // Without levels only the endings count.
  EXPECT_EQ(orderWithinCodewordLengths(words, takesIndex, codewords.layout, 62, {}),
            (Words{"the", "and", "walked", "jumped", "running", "hopped", "talking", "rings", "sings"}));
}

}  // namespace
}  // namespace kavri
