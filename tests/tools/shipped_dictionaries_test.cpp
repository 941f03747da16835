#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "text/text_analysis.h"
#include "text/dictionary_directory.h"
#include "text/dictionary_sample.h"
#include "text/text_test_support.h"
#include "text/vyk_state.h"
#include "support/kavri_runner.h"
#include "text/word_dictionary.h"
#include "tools/dictionary_writer.h"

namespace kavri {
namespace {

using testing_support::fixturePath;
using Words = std::vector<std::string>;

const std::string shippedDirectory = std::string(KAVRI_SOURCE_DIR) + "/dictionaries";

std::vector<std::string> shippedWords(const std::string& name) {
  FILE* file = std::fopen((shippedDirectory + "/" + name).c_str(), "rb");
  if (!file) return {};
  std::vector<std::string> words = readDictionaryFileWords(file);
  std::fclose(file);
  return words;
}

class ShippedDictionariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDictionaryDirectory(shippedDirectory);
    vykState.transformMode = TRANSFORM_MODE_3;
    vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
    vykState.dictionary.activePair = 0;
  }
  void TearDown() override {
    releaseWordDictionary();
    releaseDictionarySample();
    setDictionaryDirectory("");
  }
  bool load(const char* mainName, const char* shortName) {
    uint32_t noCounts[256] = {};
    return loadDictionaries(mainName ? dictionaryPath(mainName) : "", shortName ? dictionaryPath(shortName) : "",
                            true, noCounts);
  }
  std::string wordAt(int index) const {
    const WordDictionary& dict = vykState.dictionary;
    return std::string(reinterpret_cast<const char*>(dict.word(index)), dict.length(index));
  }
};

// Every line is a word the loader takes, in file order, alone and behind the short dictionary.
TEST_F(ShippedDictionariesTest, EveryWordLoadsInFileOrder) {
  const std::vector<std::string> mainWords = shippedWords("vyk-en.dic");
  const std::vector<std::string> shortWords = shippedWords("vyk-short-en.dic");
  ASSERT_GT(mainWords.size(), 10000u);
  ASSERT_GT(shortWords.size(), 150u);

  ASSERT_TRUE(load("vyk-short-en.dic", nullptr));
  ASSERT_EQ(vykState.dictionary.count, int(shortWords.size()) + 1);
  for (size_t i = 0; i < shortWords.size(); ++i) ASSERT_EQ(wordAt(int(i) + 1), shortWords[i]);

  ASSERT_TRUE(load("vyk-en.dic", nullptr));
  ASSERT_EQ(vykState.dictionary.count, int(mainWords.size()) + 1);
  for (size_t i = 0; i < mainWords.size(); ++i) ASSERT_EQ(wordAt(int(i) + 1), mainWords[i]);

  // The short list is part of the main one: together they hold the main list's words, the short
  // ones first.
  ASSERT_TRUE(load("vyk-en.dic", "vyk-short-en.dic"));
  EXPECT_EQ(vykState.dictionary.count, int(mainWords.size()) + 1);
  EXPECT_EQ(wordAt(1), shortWords[0]);
  EXPECT_EQ(wordAt(int(shortWords.size())), shortWords.back());
}

// The list ordered for the model: its sample starts with two-letter words, which the loader
// passes over; every other line is a word it takes, in file order, alone and behind the short
// list, which it holds whole.
TEST_F(ShippedDictionariesTest, TheSecondMainListLoadsInFileOrder) {
  const std::vector<std::string> words = shippedWords("vyk-en2.dic");
  const std::vector<std::string> shortWords = shippedWords("vyk-short-en.dic");
  ASSERT_GT(words.size(), 100000u);
  Words loadable;
  for (const std::string& word : words) {
    if (word.size() >= 3) loadable.push_back(word);
  }
  EXPECT_EQ(words.size() - loadable.size(), 4u);
  EXPECT_EQ(words[0].size(), 2u);

  ASSERT_TRUE(load("vyk-en2.dic", nullptr));
  ASSERT_EQ(vykState.dictionary.count, int(loadable.size()) + 1);
  for (size_t i = 0; i < loadable.size(); ++i) ASSERT_EQ(wordAt(int(i) + 1), loadable[i]);

  ASSERT_TRUE(load("vyk-en2.dic", "vyk-short-en.dic"));
  EXPECT_EQ(vykState.dictionary.count, int(loadable.size()) + 1);
  Words behind;
  for (const std::string& word : loadable) {
    if (std::find(shortWords.begin(), shortWords.end(), word) == shortWords.end()) behind.push_back(word);
  }
  for (size_t i = 0; i < behind.size(); ++i) ASSERT_EQ(wordAt(int(shortWords.size() + i) + 1), behind[i]);
}

// A word sampled from two files counts for neither: no sample word of one file may share its
// entry with another's.
TEST_F(ShippedDictionariesTest, TheThreeSamplesStayApart) {
  discoverDictionaries();
  const std::vector<std::string> names = vykState.sample.names;
  ASSERT_EQ(names, (Words{"vyk-en.dic", "vyk-en2.dic", "vyk-short-en.dic"}));
  for (size_t d = 0; d < names.size(); ++d) {
    const Words words = shippedWords(names[d]);
    // Slot 0 reads as empty: the first word of the first file is never found.
    for (size_t i = d == 0; i < size_t(SAMPLE_WORDS_PER_DICTIONARY); ++i) {
      const std::string& word = words[i];
      const int32_t entry = vykState.dictionary.hashIndex[wordHash(reinterpret_cast<const uint8_t*>(word.data()),
                                                                   int(word.size())) & WORD_HASH_MASK];
      EXPECT_EQ(entry / SAMPLE_SLOTS_PER_DICTIONARY, int(d)) << names[d] << " " << word;
      EXPECT_GT(entry, 0) << names[d] << " " << word;
    }
  }
}

// The analysis must be able to pick a main list and the short one: a word sampled from two files
// would count for neither, so an English text must hit each file's own sample. Beside the first
// pair the second main list must win, although the first pair's main list comes first in
// discovery and so would win a tie.
TEST_F(ShippedDictionariesTest, AnEnglishTextChoosesTheSecondMainListAndTheShortOne) {
  testing_support::ScratchDirectory firstPair;
  for (const char* name : {"vyk-en.dic", "vyk-short-en.dic"}) {
    firstPair.write(name, testing_support::readFile(shippedDirectory + "/" + name));
  }
  struct Case {
    std::string directory;
    const char* main;
  } cases[] = {{shippedDirectory, "vyk-en2.dic"}, {firstPair.path(), "vyk-en.dic"}};
  for (const Case& c : cases) {
    setDictionaryDirectory(c.directory);
    FILE* text = std::fopen(fixturePath("harbour.txt").c_str(), "rb");
    ASSERT_NE(text, nullptr);
    discoverDictionaries();
    const TransformOptions options = analyzeText(text);
    std::fclose(text);
    const std::vector<std::string>& names = vykState.sample.names;
    ASSERT_GE(vykState.analysis.mainDictionary, 0) << c.main;
    ASSERT_GE(vykState.analysis.shortDictionary, 0) << c.main;
    EXPECT_EQ(names[size_t(vykState.analysis.mainDictionary)], c.main);
    EXPECT_EQ(names[size_t(vykState.analysis.shortDictionary)], "vyk-short-en.dic");
    EXPECT_TRUE(options & OPTION_USE_DICTIONARY);
    releaseDictionarySample();
  }
}

// Archives name the lists their texts were transformed with: one made when only the first pair
// was shipped extracts beside all three, as does a new one of the same text.
TEST(ShippedDictionaryArchives, AnArchiveMadeWithTheFirstPairStillExtracts) {
  const std::string text = testing_support::readFile(fixturePath("harbour.txt"));
  const std::string old = testing::readFile(std::string(KAVRI_SOURCE_DIR) + "/tests/frontend/fixtures/harbour-en.kv");
  ASSERT_FALSE(old.empty());
  testing::ScratchDirectory dir;
  dir.write("old.kv", old);
  testing::RunResult r = testing::runKavri(dir.path(), {"old.kv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("harbour.txt"), text);

  testing::ScratchDirectory fresh;
  fresh.write("harbour.txt", text);
  ASSERT_EQ(testing::runKavri(fresh.path(), {"-1", "new.kv", "harbour.txt"}).status, 0);
  r = testing::runKavri(fresh.path(), {"new.kv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("identical"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kavri
