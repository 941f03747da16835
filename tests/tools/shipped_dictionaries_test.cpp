#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/text_analysis.h"
#include "text/dictionary_directory.h"
#include "text/dictionary_sample.h"
#include "text/text_test_support.h"
#include "text/vyk_state.h"
#include "text/word_dictionary.h"
#include "tools/dictionary_writer.h"

namespace kavri {
namespace {

using testing_support::fixturePath;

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

// The analysis must be able to pick both: a word sampled from both files would count for
// neither, so an English text must hit each file's own sample.
TEST_F(ShippedDictionariesTest, AnEnglishTextChoosesBoth) {
  FILE* text = std::fopen(fixturePath("harbour.txt").c_str(), "rb");
  ASSERT_NE(text, nullptr);
  discoverDictionaries();
  const TransformOptions options = analyzeText(text);
  std::fclose(text);
  const std::vector<std::string>& names = vykState.sample.names;
  ASSERT_GE(vykState.analysis.mainDictionary, 0);
  ASSERT_GE(vykState.analysis.shortDictionary, 0);
  EXPECT_EQ(names[size_t(vykState.analysis.mainDictionary)], "vyk-en.dic");
  EXPECT_EQ(names[size_t(vykState.analysis.shortDictionary)], "vyk-short-en.dic");
  EXPECT_TRUE(options & OPTION_USE_DICTIONARY);
}

}  // namespace
}  // namespace kavri
