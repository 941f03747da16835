#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <random>
#include <string>

#include "filter/filter_selection.h"
#include "text/text_analysis.h"
#include "text/dictionary_directory.h"
#include "text/vyk_state.h"
#include "text/text_test_support.h"

namespace kavri {
namespace {

using testing_support::fixturePath;
using testing_support::readFile;
using testing_support::ScratchDirectory;

constexpr TransformOptions EOL_BITS = OPTION_EOL_CODING | OPTION_LINE_START_SPACE;

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class TextAnalysisTest : public ::testing::Test {
 protected:
  void useFixtureDictionaries() { setDictionaryDirectory(fixturePath("dictionaries")); }
  void useNoDictionaries() { setDictionaryDirectory(scratch.file("none")); }

  TransformOptions analyze(const std::string& bytes) {
    std::string path = scratch.write("input", bytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
    discoverDictionaries();
    TransformOptions options = analyzeText(file);
    EXPECT_EQ(std::ftell(file), 0);
    releaseDictionarySample();
    std::fclose(file);
    return options;
  }

  int detect(const std::string& bytes) {
    return textFilterType(scratch.write("input", bytes).c_str());
  }

  uint32_t sampledBytes() const {
    const uint32_t* counts = vykState.analysis.byteCounts;
    return std::accumulate(counts, counts + 256, 0u);
  }

  void SetUp() override { useNoDictionaries(); }
  ScratchDirectory scratch;
};

TEST_F(TextAnalysisTest, LargeFilesAreSampledInFivePieces) {
  struct Case {
    int size;
    uint32_t sampled;
    uint32_t firstByteCounted;
  } cases[] = {{61439, 61439, 1}, {61440, 51200, 0}, {100000, 51200, 0}, {100003, 51200, 0}, {1000, 1000, 1}};
  for (const Case& c : cases) {
    std::string bytes(c.size, 'a');
    bytes[0] = 'q';
    bytes[c.size - 1] = 'z';  // the last piece ends at the end of the file when the division is exact
    analyze(bytes);
    EXPECT_EQ(sampledBytes(), c.sampled) << c.size;
    EXPECT_EQ(vykState.analysis.byteCounts['q'], c.firstByteCounted) << c.size;
    EXPECT_EQ(vykState.analysis.byteCounts['z'], c.size == 100003 ? 0u : 1u) << c.size;
  }

  // The byte after a line break is read without using up a piece's budget, so a piece runs into
  // the next one; the last runs out of file after three quarters of its budget.
  analyze(repeat("ab\n\n", 15360));
  EXPECT_EQ(sampledBytes(), 4 * 10240u + 7680u);
}

TEST_F(TextAnalysisTest, TheByteAfterALineBreakIsNotSampled) {
  struct Case {
    const char* text;
    const char* counted;
  } cases[] = {
      {"ab\ncd", "ab\nd"},
      {"ab\n cd", "ab\nd"},
      {"ab\n  cd", "ab\ncd"},  // the second space is the one dropped
      {"ab\r\ncd", "ab\rd"},
      {"ab\rcd", "ab\rd"},
  };
  for (const Case& c : cases) {
    analyze(c.text);
    uint32_t expected[256] = {};
    for (const char* p = c.counted; *p; ++p) ++expected[static_cast<uint8_t>(*p)];
    for (int byte = 0; byte < 256; ++byte) {
      EXPECT_EQ(vykState.analysis.byteCounts[byte], expected[byte]) << c.text << " byte " << byte;
    }
  }
}

TEST_F(TextAnalysisTest, TextWithoutDictionariesIsPureText) {
  EXPECT_EQ(detect(""), FILTER_TEXT);
  EXPECT_EQ(analyze(""), OPTION_PURE_TEXT | OPTION_TRY_SHORTER_WORD);
  const std::string harbour = readFile(fixturePath("harbour.txt"));
  EXPECT_EQ(detect(harbour), FILTER_TEXT);
  EXPECT_EQ(analyze(harbour), OPTION_PURE_TEXT | OPTION_TRY_SHORTER_WORD);
  EXPECT_EQ(vykState.analysis.mainDictionary, -1);
  EXPECT_EQ(vykState.analysis.mainLanguageLength, 0);

  useFixtureDictionaries();
  EXPECT_EQ(detect(""), FILTER_TEXT);
  EXPECT_EQ(textFilterType(scratch.file("no such file").c_str()), FILTER_COPY);
}

TEST_F(TextAnalysisTest, EnglishTextChoosesTheEnglishDictionaries) {
  useFixtureDictionaries();
  const std::string harbour = readFile(fixturePath("harbour.txt"));
  EXPECT_EQ(analyze(harbour), OPTION_CAPITAL_CONVERSION | OPTION_USE_DICTIONARY | OPTION_TRY_SHORTER_WORD |
                                  OPTION_WORD_SURROROUNDING_MODELING | OPTION_PURE_TEXT);
  const TextAnalysisResult& result = vykState.analysis;
  ASSERT_EQ(vykState.sample.names.size(), 3u);
  EXPECT_EQ(vykState.sample.names[result.mainDictionary], "vyk-en.dic");
  EXPECT_EQ(result.mainLanguageLength, 2);
  EXPECT_EQ(vykState.sample.names[result.shortDictionary], "vyk-short-en.dic");
  EXPECT_EQ(result.shortLanguageLength, 2);
  EXPECT_EQ(detect(harbour), FILTER_TEXT);

  // Without its short list the text still finds the main one.
  ScratchDirectory mainOnly;
  mainOnly.copyFixture("dictionaries/vyk-en.dic", "vyk-en.dic");
  setDictionaryDirectory(mainOnly.path());
  EXPECT_TRUE(analyze(harbour) & OPTION_USE_DICTIONARY);
  EXPECT_EQ(vykState.analysis.shortDictionary, -1);
  EXPECT_EQ(vykState.analysis.shortLanguageLength, 0);

  // A text in another language hits nothing.
  useFixtureDictionaries();
  EXPECT_EQ(analyze(repeat("zyxw vutsr qpon mlkj. ", 100)), OPTION_PURE_TEXT | OPTION_TRY_SHORTER_WORD);
  EXPECT_EQ(vykState.analysis.mainDictionary, -1);
}

// A separator that is not a line break becomes the previous byte, so a comma after a space
// follows "other", not the letter before the space.
TEST_F(TextAnalysisTest, PunctuationAfterASpaceDoesNotFollowALetter) {
  useFixtureDictionaries();
  std::string harbour = readFile(fixturePath("harbour.txt"));
  EXPECT_TRUE(analyze(harbour) & OPTION_WORD_SURROROUNDING_MODELING);
  std::string spaced;
  for (char c : harbour) {
    if (c == ',' || c == '.') spaced += ' ';
    spaced += c;
  }
  TransformOptions options = analyze(spaced);
  EXPECT_TRUE(options & OPTION_USE_DICTIONARY);
  EXPECT_FALSE(options & OPTION_WORD_SURROROUNDING_MODELING);
}

TEST_F(TextAnalysisTest, LineBreakStatisticsDecideLineEndCoding) {
  struct Case {
    std::string text;
    TransformOptions eol;
  } cases[] = {
      {"ab" + repeat("\nab", 255), 0},                 // too few joined breaks
      {"ab" + repeat("\nab", 256), OPTION_EOL_CODING},
      {"ab" + repeat("\nAb", 300), OPTION_EOL_CODING},  // a capital after the break is folded
      {"ab" + repeat("\nab", 5120), OPTION_EOL_CODING},
      {"ab" + repeat("\nab", 5121), 0},                // too many: a word list, not prose
      {"ab" + repeat("\nab", 300) + repeat("\n1", 900), OPTION_EOL_CODING},  // other / joined = 3
      {"ab" + repeat("\nab", 300) + repeat("\n1", 1200), 0},                 // 4
      {"ab" + repeat("\n ab", 1001), EOL_BITS},         // indented paragraphs
      {"ab" + repeat("\n ab", 1000), OPTION_EOL_CODING},
      {"ab" + repeat("\n ab", 5120), OPTION_EOL_CODING},  // the upper limit takes no line-start space
      {"ab" + repeat("\n ab", 1001) + repeat("\n1", 5005), EOL_BITS},  // other / joined = 5
      {"ab" + repeat("\n ab", 1001) + repeat("\n1", 6006), 0},         // 6
      {"ab" + repeat("\n  ab", 1001), 0},  // the byte compared after the break is the second space
  };
  for (const Case& c : cases) EXPECT_EQ(analyze(c.text) & EOL_BITS, c.eol) << &c - cases;
}

TEST_F(TextAnalysisTest, BinaryFilesWithText) {
  useFixtureDictionaries();
  const std::string harbour = readFile(fixturePath("harbour.txt"));
  std::mt19937 random(7);
  // Text words in varied binary padding: more than one byte in 15 is binary.
  std::string mixed;
  for (size_t at = 0; at < harbour.size(); at += 40) {
    mixed += harbour.substr(at, 40);
    int padding = 3 + random() % 9;
    for (int i = 0; i < padding; ++i) mixed += static_cast<char>(random() % 8 == 0 ? 0x80 + random() % 128 : random() % 8);
  }
  TransformOptions options = analyze(mixed);
  EXPECT_FALSE(options & OPTION_PURE_TEXT);
  EXPECT_TRUE(options & OPTION_USE_DICTIONARY);
  EXPECT_FALSE(options & OPTION_WORD_SURROROUNDING_MODELING);
  EXPECT_EQ(detect(mixed), FILTER_BINARY_TEXT);

  // The same file without dictionaries has nothing to offer.
  useNoDictionaries();
  EXPECT_EQ(analyze(mixed), 0u);
  EXPECT_EQ(detect(mixed), FILTER_COPY);

  // Exactly one byte in 15 is still text.
  std::string edge = repeat(std::string(14, 'a') + '\x01', 100);
  EXPECT_EQ(detect(edge), FILTER_TEXT);
  edge += '\x01';
  EXPECT_EQ(detect(edge), FILTER_COPY);
}

// Records of one fixed length make every byte value recur at that distance: such a file is no
// text for the dictionary even when its records hold words.
TEST_F(TextAnalysisTest, FixedRecordLengthRulesOutTheDictionary) {
  useFixtureDictionaries();
  const std::string harbour = readFile(fixturePath("harbour.txt"));
  std::string records;
  std::string varied;
  std::mt19937 random(11);
  for (int record = 0; record < 400; ++record) {
    std::string text = harbour.substr(0, 40);
    std::string binary;
    for (int i = 0; i < 24; ++i) binary += static_cast<char>(0x80 + i);
    records += text + binary;
    varied += harbour.substr(random() % (harbour.size() - 40), 40) + binary.substr(0, 12 + random() % 12);
  }
  TransformOptions options = analyze(records);
  EXPECT_EQ(options, 0u);
  EXPECT_EQ(detect(records), FILTER_COPY);
  EXPECT_EQ(detect(varied), FILTER_BINARY_TEXT);
}

}  // namespace
}  // namespace kavri
