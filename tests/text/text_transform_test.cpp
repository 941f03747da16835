#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/text_encoder.h"
#include "text/vyk_state.h"
#include "text/word_dictionary.h"
#include "transform_harness.h"

namespace kavri {
namespace {

using testing_support::ScratchDirectory;
using testing_support::Transformed;
using testing_support::visible;

// The word rules without a dictionary file: the codeword layout still exists, so 0x80..0xFF
// are escaped and the capital and punctuation markers are all in use.
constexpr TransformOptions WORD_RULES = OPTION_CAPITAL_CONVERSION | OPTION_USE_DICTIONARY | OPTION_TRY_SHORTER_WORD |
                                        OPTION_WORD_SURROROUNDING_MODELING | OPTION_PURE_TEXT;

struct BodyCase {
  const char* name;
  std::string input;
  std::string body;
};

class TextTransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDictionaryDirectory(scratch.file("no-dictionaries"));
    // Without a dictionary file no pair is chosen: the active pair is what the last load left.
    vykState.dictionary.activePair = 0;
  }

  Transformed run(const std::string& text, TransformOptions options, const std::string& mainDictionary = "",
                  const std::string& shortDictionary = "") {
    TransformPlan plan;
    plan.options = options;
    if (!mainDictionary.empty()) {
      plan.mainPath = scratch.copyFixture("dictionaries/" + mainDictionary, "dicts/" + mainDictionary);
      plan.mainPart = std::string(languagePartOf(mainDictionary));
    }
    if (!shortDictionary.empty()) {
      plan.shortPath = scratch.copyFixture("dictionaries/" + shortDictionary, "dicts/" + shortDictionary);
      plan.shortPart = std::string(languagePartOf(shortDictionary));
    }
    if (!mainDictionary.empty() || !shortDictionary.empty()) setDictionaryDirectory(scratch.file("dicts"));
    return testing_support::transform(scratch, text, &plan);
  }

  void expectBodies(const std::vector<BodyCase>& cases, TransformOptions options) {
    for (const BodyCase& c : cases) {
      Transformed t = run(c.input, options);
      EXPECT_EQ(visible(t.body()), visible(c.body)) << c.name;
      EXPECT_TRUE(t.roundTrips(c.input)) << c.name << ": " << visible(t.restored);
    }
  }

  ScratchDirectory scratch;
};

TEST_F(TextTransformTest, CapitalMarkers) {
  expectBodies({
                   {"capitalised", "Hello world", "\x7Fhello world"},
                   {"one capital", "I am", "\x7Fi am"},
                   {"all capitals", "HELLO world", "\x0Chello world"},
                   {"two capitals", "AB", "\x0C" "ab"},
                   {"lower case after all capitals", "HELLOworld", "\x0Chello\x0Bworld"},
                   {"two capitals start a piece", "HEllo", "\x0Che\x0Bllo"},
                   {"mixed case splits", "iPhone", "i\x7Fphone"},
                   {"each capital starts a piece", "McDonald", "\x7Fmc\x7F" "donald"},
               },
               WORD_RULES);
}

TEST_F(TextTransformTest, PunctuationBesideWords) {
  expectBodies({
                   {"glued comma", "word, more", "word \x08, more"},
                   {"glued comma without space", "x,y", "x \x08,y"},
                   {"comma as the last byte", "end,", "end,"},
                   {"bracket before a lower-case word", "see (word)", "see (\x0B word)"},
                   {"bracket before a capital", "a (Big", "a (\x7F" "big"},
                   {"digit before a lower-case word", "2nd", "2\x0B nd"},
                   {"punctuation after punctuation", "a,,b", "a \x08,,\x0B b"},
               },
               WORD_RULES);
  // Without the option punctuation stays where it is.
  expectBodies({{"no surrounding rule", "word, (more", "word, (more"}},
               WORD_RULES & ~OPTION_WORD_SURROROUNDING_MODELING);
}

TEST_F(TextTransformTest, SpecialBytesAreEscaped) {
  expectBodies({
                   {"markers and a codeword byte", std::string("x\x06y\x7F\x80z\x0B\x0C\x08", 9),
                    std::string("x\x06\x06y\x06\x7F\x06\x80z\x06\x0B\x06\x0C\x06\x08", 15)},
                   {"control bytes are not special", std::string("a\x01\x00" "b", 4), std::string("a\x01\x00" "b", 4)},
               },
               WORD_RULES);
  // Without a dictionary bytes of 0x80 and above are plain bytes, and 8 only matters under the
  // surrounding rule.
  expectBodies({{"no dictionary", "\x80\x08\x07", "\x80\x08\x06\x07"}}, OPTION_PURE_TEXT);
}

TEST_F(TextTransformTest, LongWordsAreFlushedInPiecesOf1023) {
  std::string lower(2500, 'q');
  std::string capitalised = "A" + std::string(1100, 'a');
  std::string capitals(1030, 'Z');
  expectBodies({
                   {"lower", lower, lower},
                   {"capitalised", capitalised, "\x7F" + std::string(1101, 'a')},
                   // The second piece starts afresh: a capitalised "Z" followed by capitals.
                   {"capitals", capitals, "\x0C" + std::string(1023, 'z') + "\x0C" + std::string(7, 'z')},
               },
               WORD_RULES);
}

TEST_F(TextTransformTest, RawRunsInBinaryText) {
  std::string run32;
  for (int i = 0; i < 16; ++i) run32 += "a,";
  TransformOptions binary = OPTION_USE_DICTIONARY | OPTION_WORD_SURROROUNDING_MODELING | OPTION_TRY_SHORTER_WORD;
  expectBodies({
                   // After an escaped non-text byte 32 text bytes go out unchanged; then the rules resume.
                   {"run of 32", "\x90" + run32 + "a,b", "\x06\x90" + run32 + "a \x08,b"},
                   // A non-text byte inside a run restarts it.
                   {"restarted", "\x90" "a,\x91" + run32 + "a,b", "\x06\x90" "a,\x91" + run32 + "a \x08,b"},
               },
               binary);
  // Neither dictionary nor text rules: the whole file is copied.
  std::string bytes;
  for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<char>((i * 37) & 255));
  expectBodies({{"copy", bytes, bytes}}, 0);
}

TEST_F(TextTransformTest, LineStartSpaces) {
  expectBodies({
                   {"none one two and an empty line", "a\nb\n c\n  d\n\ne", "a\n b\nc\n   d\n \n e"},
                   {"final line feed adds nothing", "a\n", "a\n"},
                   {"space line before the end", "a\n \n", "a\n\n"},
                   {"empty lines", "x\n\n\n\ny", "x\n \n \n \n y"},
               },
               OPTION_PURE_TEXT | OPTION_LINE_START_SPACE);
}

TEST_F(TextTransformTest, LineEndsAndTheirSideStream) {
  constexpr TransformOptions eol = OPTION_PURE_TEXT | OPTION_EOL_CODING;
  struct Case {
    const char* name;
    std::string input, body, side;
  } cases[] = {
      // No qualifying context: nothing is coded and the side stream is empty.
      {"CR LF before a capital", "one\r\nTwo", "one\x07Two", ""},
      {"LF before a capital", "One\nTwo", "One\nTwo", ""},
      // A soft break from fresh counts takes the upper half; then the style takes the upper
      // (LF) or lower (CR LF) half of what is left.
      {"soft LF", "one\ntwo", "one two", std::string("\x00\xBF\xFF\xFF\xFE", 5)},
      {"soft CR LF", "one\r\ntwo", "one two", std::string("\x00\x7F\xFF\xFF\xFF", 5)},
      // A space between two lower-case words is a decision too, from the lower half.
      {"space", "a b", "a b", std::string(5, '\0')},
      // A space held back at the end of the body comes out as a space.
      {"trailing space", "end ", "end ", ""},
      // Under style CR LF a bare LF stays in the body; a later CR LF is 7 or a space.
      {"bare LF under CR LF", "one\r\ntwo\nthree\r\nFour", "one two\nthree\x07" "Four", "-"},
      // Under style LF a CR LF keeps its CR.
      {"CR LF under LF", "one\ntwo\r\nthree", "one two\r\nthree", "-"},
  };
  for (const Case& c : cases) {
    Transformed t = run(c.input, eol);
    EXPECT_EQ(visible(t.body()), visible(c.body)) << c.name;
    if (c.side != "-") {
      EXPECT_EQ(visible(t.side()), visible(c.side)) << c.name;
    }
    EXPECT_TRUE(t.roundTrips(c.input)) << c.name << ": " << visible(t.restored);
  }
}

// The line-end model starts afresh after every raw run, on both sides.
TEST_F(TextTransformTest, LineEndsAroundRawRuns) {
  std::mt19937 random(5);
  std::string text;
  for (int block = 0; block < 6; ++block) {
    text += "\x90";
    for (int i = 0; i < 120; ++i) text += std::string(1 + random() % 6, static_cast<char>('a' + random() % 26)) + ((random() & 1) ? " " : "\n");
  }
  for (TransformOptions options : {OPTION_USE_DICTIONARY | OPTION_EOL_CODING | OPTION_WORD_SURROROUNDING_MODELING,
                                   OPTION_USE_DICTIONARY | OPTION_EOL_CODING | OPTION_LINE_START_SPACE}) {
    Transformed t = run(text, options);
    EXPECT_GT(t.sideLength(), 20u);
    EXPECT_TRUE(t.roundTrips(text)) << options;
  }
}

// The encoder and decoder agree for any mix of letters, capitals, markers, line ends, national
// and binary bytes under any option set, with and without a dictionary.
TEST_F(TextTransformTest, RandomTextsRoundTripUnderAnyOptions) {
  const std::vector<std::string> pieces = {
      "a", "b", "z", "A", "Q", " ", " ", " ", "\n", "\r\n", "\r", ",", ".", "'", "(", "1", "town", "Town", "TOWN",
      "harbours", "\x90", "\x06", "\x07", "\x08", "\x0B", "\x0C", "\x7F", "\x01", std::string(1, '\0'), "\xC3",
      "  ", "\n ", "\n  ", "k\xA0t", "\xA0", "\x80", "\xE0", "\xC0", "m\xA1ra", "sol\xE2n", "\xA1\xA2", "\x81"};
  const TransformOptions bits[] = {OPTION_CAPITAL_CONVERSION, OPTION_USE_DICTIONARY,     OPTION_TRY_SHORTER_WORD,
                                   OPTION_WORD_SURROROUNDING_MODELING, OPTION_PURE_TEXT, OPTION_EOL_CODING,
                                   OPTION_LINE_START_SPACE};
  std::mt19937 random(1);
  for (int trial = 0; trial < 600; ++trial) {
    TransformOptions options = 0;
    for (TransformOptions bit : bits)
      if (random() & 1) options |= bit;
    std::string text;
    for (int i = 1 + static_cast<int>(random() % 60); i > 0; --i) text += pieces[random() % pieces.size()];
    // A last line of one space cannot be told from none (see below).
    if ((options & OPTION_LINE_START_SPACE) && text.size() >= 2 && text.compare(text.size() - 2, 2, "\n ") == 0)
      text += "x";
    const char* dictionary = (options & OPTION_USE_DICTIONARY) && (random() & 1) ? (random() & 1 ? "vyk-en.dic" : "vyk-nat.dic") : "";
    Transformed t = run(text, options, dictionary);
    ASSERT_TRUE(t.roundTrips(text)) << std::hex << options << " " << dictionary << ": " << visible(text);
  }
}

// Under the line-start rule a file that ends in an LF and one space loses that space: one
// leading space becomes none, and nothing follows. The round-trip check turns such a file down.
TEST_F(TextTransformTest, LastLineOfOneSpaceIsNotReversible) {
  Transformed t = run("a\n ", OPTION_PURE_TEXT | OPTION_LINE_START_SPACE);
  EXPECT_EQ(visible(t.body()), "a\\x0A");
  EXPECT_FALSE(t.roundTrips("a\n "));
}

TEST_F(TextTransformTest, StreamLayout) {
  Transformed empty = run("", WORD_RULES | OPTION_EOL_CODING);
  // Total length, header bytes, active pair, two empty name fields, no body, side length 0.
  EXPECT_EQ(visible(empty.stream), visible(std::string("\x00\x00\x00\x0D\x7B\x20\x00\x00\x00\x00\x00\x00\x00", 13)));
  Transformed plain = run("", OPTION_PURE_TEXT | OPTION_LINE_START_SPACE);
  EXPECT_EQ(visible(plain.stream), visible(std::string("\x00\x00\x00\x0A\x0F\x00\x00\x00\x00\x00", 10)));
}

TEST_F(TextTransformTest, DictionaryWordsBecomeCodewords) {
  // vyk-en.dic begins with town, fish, harbour: indices 1, 2 and 3.
  struct Case {
    const char* name;
    std::string input, body;
  } cases[] = {
      {"word", "town", "\x80"},
      {"capitalised word", "Town", "\x7F\x80"},
      {"capital word", "HARBOUR", "\x0C\x82"},
      {"short words stay literal", "to", "to"},
      {"prefix of 7 and more", "harbours", "\x82s"},
      // The capitals run on from the codeword into the literal letters.
      {"capital prefix", "HARBOURS", "\x0C\x82s"},
      {"capitalised suffix", "Seaharbour", "\x7Fsea\x82"},
      {"suffix of 7 and more", "seaharbour", "sea\x82"},
      {"word too short for a partial match", "towns", "towns"},
  };
  for (const Case& c : cases) {
    Transformed t = run(c.input, WORD_RULES, "vyk-en.dic");
    EXPECT_EQ(visible(t.body()), visible(c.body)) << c.name;
    // Active pair 0, no short dictionary, main dictionary "en".
    EXPECT_EQ(visible(t.stream.substr(6, 5)), visible(std::string("\x00\x00\x02" "en", 5))) << c.name;
    EXPECT_TRUE(t.roundTrips(c.input)) << c.name << ": " << visible(t.restored);
  }
}

TEST_F(TextTransformTest, ShortDictionaryWordsComeFirst) {
  Transformed t = run("the town", WORD_RULES, "vyk-en.dic", "vyk-short-en.dic");
  ASSERT_TRUE(t.roundTrips("the town")) << visible(t.restored);
  // "the" opens the short list; "town" comes after its 75 words of three or more letters:
  // index 76, the two-byte codeword (A + 0, 11).
  EXPECT_EQ(visible(t.body()), visible("\x80 \xC0\x8B"));
  vykState.transformOptions = WORD_RULES;
  ASSERT_TRUE(loadDictionaries(scratch.file("dicts/vyk-en.dic").c_str(), scratch.file("dicts/vyk-short-en.dic").c_str(),
                               false, nullptr));
  EXPECT_EQ(findWord(reinterpret_cast<const uint8_t*>("the"), 3), 1);
  EXPECT_EQ(findWord(reinterpret_cast<const uint8_t*>("town"), 4), 76);
  releaseWordDictionary();
  // Active pair 0, then the short name field, then the main one.
  EXPECT_EQ(visible(t.stream.substr(6, 7)), visible(std::string("\x00\x02" "en\x02" "en", 7)));
}

}  // namespace
}  // namespace kavri
