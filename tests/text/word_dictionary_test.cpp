#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "text/dictionary_directory.h"
#include "text/vyk_state.h"
#include "text/word_dictionary.h"
#include "text_test_support.h"

namespace kavri {
namespace {

using testing_support::dictionaryText;
using testing_support::noCharsets;
using testing_support::ScratchDirectory;

int indexOf(const std::string& word) {
  return findWord(reinterpret_cast<const uint8_t*>(word.data()), static_cast<int>(word.size()));
}

std::string wordAt(int index) {
  const WordDictionary& dict = vykState.dictionary;
  return std::string(reinterpret_cast<const char*>(dict.word(index)), dict.length(index));
}

std::vector<std::string> allWords() {
  std::vector<std::string> words;
  for (int index = 1; index < vykState.dictionary.count; ++index) words.push_back(wordAt(index));
  return words;
}

class WordDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
    vykState.dictionary.activePair = 0;
    setDictionaryDirectory(scratch.path());
  }
  void TearDown() override { releaseWordDictionary(); }

  // Loads main and short (either may be empty) from the scratch directory, printing captured.
  bool load(const std::string& mainName, const std::string& shortName = "", bool choosePair = true,
            const uint32_t* byteCounts = nullptr) {
    std::string mainPath = dictionaryPath(mainName), shortPath = dictionaryPath(shortName);
    uint32_t noCounts[256] = {};
    ::testing::internal::CaptureStdout();
    bool ok = loadDictionaries(mainName.empty() ? nullptr : mainPath.c_str(),
                               shortName.empty() ? nullptr : shortPath.c_str(), choosePair,
                               byteCounts ? byteCounts : noCounts);
    printed = ::testing::internal::GetCapturedStdout();
    return ok;
  }

  ScratchDirectory scratch;
  std::string printed;
};

TEST_F(WordDictionaryTest, CrLfAndLfWordListsLoadTheSameWords) {
  scratch.write("vyk-lf.dic", dictionaryText("3", noCharsets(), "river\nharbour\nstone\n"));
  scratch.write("vyk-crlf.dic", dictionaryText("3", noCharsets(), "river\r\nharbour\r\nstone\r\n", "\r\n"));
  ASSERT_TRUE(load("vyk-lf.dic"));
  std::vector<std::string> lf = allWords();
  std::optional<uint32_t> lfContent = vykState.dictionary.contentCrc;
  ASSERT_TRUE(load("vyk-crlf.dic"));
  EXPECT_EQ(allWords(), lf);
  EXPECT_EQ(lf, (std::vector<std::string>{"river", "harbour", "stone"}));
  ASSERT_TRUE(lfContent);
  EXPECT_EQ(vykState.dictionary.contentCrc, lfContent);
}

TEST_F(WordDictionaryTest, ContentCrcFollowsWhatDecodingUses) {
  scratch.write("vyk-a.dic", dictionaryText("3", noCharsets(), "river\nharbour\nstone\n"));
  ASSERT_TRUE(load("vyk-a.dic"));
  std::optional<uint32_t> original = vykState.dictionary.contentCrc;
  ASSERT_TRUE(original);
  for (const std::string& changed : {dictionaryText("3", noCharsets(), "river\nstone\nharbour\n"),
                                     dictionaryText("3", noCharsets(), "river\nharbour\n"),
                                     dictionaryText("4", noCharsets(), "river\nharbour\nstone\n")}) {
    scratch.write("vyk-b.dic", changed);
    ASSERT_TRUE(load("vyk-b.dic"));
    EXPECT_NE(vykState.dictionary.contentCrc, original) << changed;
  }
  // A load that names no file reads none.
  ASSERT_TRUE(load(""));
  EXPECT_FALSE(vykState.dictionary.contentCrc);
}

TEST_F(WordDictionaryTest, TokensBecomeWordsByTheLineRules) {
  std::string tooLong(256, 'q');
  scratch.write("vyk-t.dic", dictionaryText("9", noCharsets(),
                                            "alpha beta\n"     // two words on one line
                                            "an\nx\n\n"        // one and two bytes, an empty line: no index
                                            "alpha\n"          // a repeat keeps the first index
                                            "gamma\tdelta\n" +
                                                tooLong + "\n"  // too long for its one-byte length
                                            "epsilon\n"
                                            "omega"));          // ended by the end of the file: dropped
  ASSERT_TRUE(load("vyk-t.dic"));
  EXPECT_EQ(allWords(), (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "epsilon"}));
  EXPECT_EQ(vykState.dictionary.count, 6);
  EXPECT_EQ(indexOf("alpha"), 1);
  EXPECT_EQ(indexOf("epsilon"), 5);
  EXPECT_EQ(indexOf("an"), -1);
  EXPECT_EQ(indexOf("omega"), -1);
  EXPECT_EQ(indexOf(tooLong), -1);
  EXPECT_EQ(indexOf("alph"), -1);
}

TEST_F(WordDictionaryTest, ShortDictionaryWordsComeFirstAndWinSharedWords) {
  scratch.copyFixture("dictionaries/vyk-en.dic", "vyk-en.dic");
  scratch.copyFixture("dictionaries/vyk-short-en.dic", "vyk-short-en.dic");
  ASSERT_TRUE(load("vyk-en.dic", "vyk-short-en.dic"));
  EXPECT_EQ(indexOf("the"), 1);
  EXPECT_EQ(indexOf("and"), 2);
  const int shortWords = 75;  // the short list's words of three bytes or more
  EXPECT_EQ(wordAt(shortWords), "know");
  EXPECT_EQ(indexOf("town"), shortWords + 1);
  EXPECT_EQ(indexOf("fish"), shortWords + 2);
  std::vector<std::string> first = allWords();

  // The verification decoder loads the same files again: same indices.
  ASSERT_TRUE(load("vyk-en.dic", "vyk-short-en.dic", false));
  EXPECT_EQ(allWords(), first);

  // A short dictionary alone is loaded as the main one.
  ASSERT_TRUE(load("", "vyk-short-en.dic"));
  EXPECT_EQ(indexOf("the"), 1);
  EXPECT_EQ(vykState.dictionary.count, shortWords + 1);
}

TEST_F(WordDictionaryTest, WithoutDictionaryOnlyTheLayoutIsComputed) {
  ASSERT_TRUE(load(""));
  EXPECT_EQ(vykState.dictionary.count, 0);
  EXPECT_EQ(vykState.dictionary.codewords.layout.capacity, 559168);
  EXPECT_EQ(indexOf("the"), -1);
  EXPECT_TRUE(printed.empty());

  // With the option clear nothing is opened, so a missing file is no failure either.
  vykState.transformOptions = OPTION_PURE_TEXT;
  ASSERT_TRUE(load("vyk-missing.dic"));
  EXPECT_EQ(vykState.dictionary.count, 0);
  EXPECT_FALSE(vykState.dictionary.codewords.isCodewordByte(0x80));
  EXPECT_TRUE(printed.empty());
}

TEST_F(WordDictionaryTest, ActivePairFollowsTheLettersOfTheText) {
  scratch.copyFixture("dictionaries/vyk-nat.dic", "vyk-nat.dic");
  struct Case {
    std::vector<int> textBytes;
    int activePair;
  } cases[] = {
      {{'k', 0xE0, 't'}, 0},
      {{'k', 0xA0, 't', 0xA1, 0xA1}, 1},
      {{'k', 0xE0, 0xA0, 0xA1}, 1},  // more weight on pair 1
      {{'k', 't'}, 5},               // no national letter of pairs 0 to 4 at all
  };
  for (const Case& c : cases) {
    uint32_t counts[256] = {};
    for (int byte : c.textBytes) ++counts[byte];
    ASSERT_TRUE(load("vyk-nat.dic", "", true, counts)) << printed;
    EXPECT_EQ(vykState.dictionary.activePair, c.activePair);
  }

  // Under pair 5 the word list itself is converted and the text is used as it is.
  EXPECT_EQ(indexOf("k\xF0t"), 1);
  EXPECT_EQ(indexOf("k\xE0t"), -1);
  EXPECT_FALSE(vykState.dictionary.pairs[0].isLower(0xE0));
  EXPECT_FALSE(vykState.dictionary.pairs[5].isLower(0xF0));

  uint32_t counts[256] = {};
  counts[0xA2] = 1;
  ASSERT_TRUE(load("vyk-nat.dic", "", true, counts));
  EXPECT_EQ(indexOf("sol\xE2n"), 3);  // lookups see pair 0
  EXPECT_EQ(indexOf("x\xE0"), -1);    // two bytes
  EXPECT_TRUE(vykState.dictionary.pairs[1].isLower(0xA2));
  EXPECT_FALSE(vykState.dictionary.codewords.isCodewordByte(0xA2));
  EXPECT_TRUE(vykState.dictionary.codewords.isCodewordByte(0x82));  // capitals are folded before output
}

TEST_F(WordDictionaryTest, CharsetAndOpenFailuresAreReported) {
  const std::string unevenBase[12] = {"\xC0\xC1", "\xE0"};
  const std::string unevenActive[12] = {"\xC0", "\xE0", "\xC1", "\xE1\xE2"};
  const std::string shorterActive[12] = {"\xC0\xC1", "\xE0\xE1", "\xC2", "\xE2"};
  scratch.write("vyk-a.dic", dictionaryText("1", unevenBase, "word\n"));
  scratch.write("vyk-b.dic", dictionaryText("1", unevenActive, "word\n"));
  scratch.write("vyk-c.dic", dictionaryText("1", shorterActive, "word\n"));
  scratch.write("vyk-good.dic", dictionaryText("1", noCharsets(), "word\n"));
  uint32_t pairOneText[256] = {};
  pairOneText[0xE1] = pairOneText[0xE2] = 5;
  const std::string dir = dictionaryDirectory();

  EXPECT_FALSE(load("vyk-a.dic"));
  EXPECT_EQ(printed, "Bad the first charset in " + dir + "vyk-a.dic (the 2nd and the 3rd line length are different)\n");
  EXPECT_FALSE(load("vyk-b.dic", "", true, pairOneText));
  EXPECT_EQ(printed, "Bad the second charset in " + dir + "vyk-b.dic (the 4th and the 5th line length are different)\n");
  EXPECT_FALSE(load("vyk-c.dic", "", true, pairOneText));
  EXPECT_EQ(printed, "Bad the second charset in " + dir + "vyk-c.dic (the 4th and the 5th line length are different)\n");
  EXPECT_FALSE(load("vyk-missing.dic"));
  EXPECT_EQ(printed, "Can't open dictionary " + dir + "vyk-missing.dic\n");
  EXPECT_FALSE(load("vyk-good.dic", "vyk-short-missing.dic"));
  EXPECT_EQ(printed, "Can't open dictionary " + dir + "vyk-short-missing.dic\n");
  // The short file's letters join the main file's before the checks.
  scratch.write("vyk-short-x.dic", dictionaryText("1", unevenBase, "word\n"));
  EXPECT_FALSE(load("vyk-good.dic", "vyk-short-x.dic"));
  EXPECT_EQ(printed, "Bad the first charset in " + dir +
                         "vyk-short-x.dic (the 2nd and the 3rd line length are different)\n");

  // A pair number read from a damaged stream.
  vykState.dictionary.activePair = 6;
  EXPECT_FALSE(load("vyk-good.dic", "", false));
  vykState.dictionary.activePair = 0;
  EXPECT_TRUE(load("vyk-good.dic", "", false));
}

// Language parts come from the archive being read: none may reach a file outside the directory.
TEST_F(WordDictionaryTest, LanguagePartsCannotLeaveTheDictionaryDirectory) {
  const std::string dictionary = dictionaryText("1", noCharsets(), "secret\n");
  ScratchDirectory outside;
  outside.write("evil.dic", dictionary);
  setDictionaryDirectory(scratch.path() + "/dicts");
  std::filesystem::create_directories(scratch.path() + "/dicts/vyk-");
  std::filesystem::create_directories(scratch.path() + "/dicts/vyk-short-");
  scratch.write("dicts/en.dic", dictionary);
  scratch.write("dicts/vyk-en.dic", dictionary);
  const std::string climb = "/../../../.." + outside.path() + "/evil";

  scratch.write("dicts/vyk-en", dictionary);  // where a part cut at its zero byte would lead
  const std::string parts[] = {
      climb, "/../en", "\\..\\en", "..", "a..b", "e n", "en\n", std::string("e\x01n"), "\t", std::string("en\0/../x", 9),
  };
  for (const std::string& part : parts) {
    for (bool isShort : {false, true}) {
      std::string path = isShort ? shortDictionaryPath(part) : mainDictionaryPath(part);
      ::testing::internal::CaptureStdout();
      bool ok = loadDictionaries(isShort ? std::string_view() : path, isShort ? path : std::string_view(), false, nullptr);
      std::string message = ::testing::internal::GetCapturedStdout();
      EXPECT_FALSE(ok) << part;
      EXPECT_EQ(message, "Can't open dictionary " + path + "\n") << part;
      EXPECT_EQ(indexOf("secret"), -1);
    }
  }
  ASSERT_TRUE(std::filesystem::exists(scratch.path() + "/dicts/vyk-/../../../.." + outside.path() + "/evil.dic"));
  EXPECT_EQ(openDictionaryFile(outside.file("evil.dic")), nullptr);

  std::string path = mainDictionaryPath("en");
  ASSERT_TRUE(loadDictionaries(path.c_str(), nullptr, false, nullptr));
  EXPECT_EQ(indexOf("secret"), 1);
}

// W only counts when a byte range is short of codeword bytes: 0xE0..0xEF are letters here, and
// the smallest k with W < k*k*k*(112 - k) sizes the upper classes.
TEST_F(WordDictionaryTest, TheFirstLineSizesTheClassesWhenARangeIsShort) {
  std::string letters;
  for (int byte = 0xE0; byte <= 0xEF; ++byte) letters.push_back(static_cast<char>(byte));
  const std::string pairs[12] = {letters, letters};
  struct Case {
    const char* header;
    const char* lineEnd;
    int k;
  } cases[] = {
      {"880", "\n", 3},
      {"879 words", "\n", 2},
      {"  +879", "\r\n", 2},
      {"-3", "\n", 0},
      {"many", "\n", 1},  // no digits: 0
      {"99999999999999999999", "\n", 28},
  };
  for (const Case& c : cases) {
    scratch.write("vyk-w.dic", dictionaryText(c.header, pairs, "alpha\n", c.lineEnd));
    ASSERT_TRUE(load("vyk-w.dic")) << printed;
    EXPECT_EQ(vykState.dictionary.codewords.layout.B, c.k) << c.header;
    EXPECT_EQ(indexOf("alpha"), 1) << c.header;  // the rest of line 1 is skipped
  }
}

TEST_F(WordDictionaryTest, WordsStopAtTheCapacity) {
  // Every byte from 0x80 to 0xFC is a letter: three codeword bytes, capacity 3.
  std::string letters;
  for (int byte = 0x80; byte <= 0xFC; ++byte) letters.push_back(static_cast<char>(byte));
  const std::string pairs[12] = {letters, letters};
  scratch.write("vyk-small.dic", dictionaryText("4", pairs, "abc\nabd\nabe\nabf\n"));
  ASSERT_TRUE(load("vyk-small.dic")) << printed;
  EXPECT_EQ(vykState.dictionary.codewords.layout.capacity, 3);
  EXPECT_EQ(vykState.dictionary.count, 3);
  EXPECT_EQ(indexOf("abc"), 1);
  EXPECT_EQ(indexOf("abd"), 2);
  EXPECT_EQ(indexOf("abe"), -1);  // index 3 is the capacity itself
  EXPECT_EQ(indexOf("abf"), -1);

  // No codeword byte at all: nothing can be found.
  letters.push_back('\xFD');
  letters.push_back('\xFE');
  letters.push_back('\xFF');
  const std::string allPairs[12] = {letters, letters};
  scratch.write("vyk-none.dic", dictionaryText("4", allPairs, "abc\nabd\n"));
  ASSERT_TRUE(load("vyk-none.dic"));
  EXPECT_EQ(vykState.dictionary.codewords.layout.capacity, 0);
  EXPECT_EQ(indexOf("abc"), -1);
}

}  // namespace
}  // namespace kavri
