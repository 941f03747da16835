#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/dictionary_directory.h"
#include "text/dictionary_sample.h"
#include "text/text_test_support.h"
#include "text/vyk_state.h"
#include "text/word_dictionary.h"
#include "tools/dictionary_builder.h"
#include "tools/dictionary_writer.h"
#include "tools/word_counts.h"
#include "tools/word_selection.h"

namespace kavri {
namespace {

using testing_support::readFile;
using testing_support::ScratchDirectory;
using Words = std::vector<std::string>;

std::vector<WordCounts::Entry> countsOf(const std::string& bytes, bool frequencyList,
                                        const CharsetPair& pair = CharsetPair()) {
  FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  WordCounts counts;
  if (frequencyList) {
    readFrequencyList(file, pair, counts);
  } else {
    countTextWords(file, pair, counts);
  }
  std::fclose(file);
  return counts.entries();
}

Words wordsOf(const std::vector<WordCounts::Entry>& entries) {
  Words words;
  for (const WordCounts::Entry& entry : entries) words.push_back(entry.word + ":" + std::to_string(entry.count));
  return words;
}

Words loadedWords() {
  const WordDictionary& dict = vykState.dictionary;
  Words words;
  for (int index = 1; index < dict.count; ++index) {
    words.emplace_back(reinterpret_cast<const char*>(dict.word(index)), dict.length(index));
  }
  return words;
}

Words fileWords(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  Words words = readDictionaryFileWords(file);
  std::fclose(file);
  return words;
}

Codewords defaultCodewords() {
  Codewords codewords;
  computeCodewordLayout(codewords, MODE3_TRANSFORM_OPTIONS, CharsetPair(), 0);
  return codewords;
}

class DictionaryBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setDictionaryDirectory(scratch.path());
    vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
    vykState.dictionary.activePair = 0;
  }
  void TearDown() override { releaseWordDictionary(); }

  int build(const Words& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = runDictionaryBuilder(args);
    printed = ::testing::internal::GetCapturedStdout();
    errors = ::testing::internal::GetCapturedStderr();
    return status;
  }
  bool load(const std::string& mainName, const std::string& shortName = "") {
    uint32_t noCounts[256] = {};
    return loadDictionaries(dictionaryPath(mainName), shortName.empty() ? "" : dictionaryPath(shortName), true,
                            noCounts);
  }

  ScratchDirectory scratch;
  std::string printed, errors;
};

// Words are cut and folded as the text transform cuts them before it looks them up.
TEST(TextWordCountTest, WordsAreCutWhereTheTransformCutsThem) {
  EXPECT_EQ(wordsOf(countsOf("The THE the, thE HTMLParser x2y ab\xE9" "cd", false)),
            (Words{"the:3", "th:1", "e:1", "htmlp:1", "arser:1", "x:1", "y:1", "ab:1", "cd:1"}));
  CharsetPair pair;
  pair.appendUpper(0xC9);
  pair.appendLower(0xE9);
  EXPECT_EQ(wordsOf(countsOf("\xC9t\xE9 \xE9t\xE9", false, pair)), (Words{"\xE9t\xE9:2"}));
  EXPECT_EQ(countsOf(std::string(1030, 'q'), false)[0].word.size(), 1023u);
}

TEST(FrequencyListTest, LinesGiveAWordAndACountInEitherOrder) {
  EXPECT_EQ(wordsOf(countsOf("harbour 40\r\n7 River\n\nstone\ttide 3\nrock\nfish-hook 9\nrock 5\n2 3\n", true)),
            (Words{"harbour:40", "river:7", "rock:333333338"}));  // rank 3 gives 1e9 / 3, and 5 more
  // Without counts the rank gives one, so a plain list keeps its order.
  EXPECT_EQ(wordsOf(countsOf("alpha\nbeta\ngamma", true)), (Words{"alpha:1000000000", "beta:500000000",
                                                                   "gamma:333333333"}));
}

TEST(WordSelectionTest, MostFrequentFirstAndTheLimitKeepsTheGreatestSavings) {
  WordCounts counts;
  for (auto [word, count] : std::vector<std::pair<std::string, int>>{
           {"the", 100}, {"an", 500}, {"international", 30}, {"and", 90}, {"cat", 1}, {"dog", 1}}) {
    counts.add(word, count);
  }
  const Codewords codewords = defaultCodewords();
  SelectionRules rules;
  EXPECT_EQ(selectWords(counts, codewords, rules), (Words{"the", "and", "international", "cat", "dog"}));
  rules.minCount = 2;
  EXPECT_EQ(selectWords(counts, codewords, rules), (Words{"the", "and", "international"}));
  rules.maxWords = 2;  // 30 * 12 saved beats 90 * 2, and the kept ones stay in frequency order
  EXPECT_EQ(selectWords(counts, codewords, rules), (Words{"the", "international"}));
  rules.shortDictionary = true;  // a short dictionary is simply the most frequent
  EXPECT_EQ(selectWords(counts, codewords, rules), (Words{"the", "and"}));

  // A three-byte word only saves while its codeword is shorter than itself.
  EXPECT_EQ(codewordLength(codewords.layout, 64), 1);
  EXPECT_EQ(codewordLength(codewords.layout, 65), 2);
  EXPECT_EQ(codewordLength(codewords.layout, 64 + 2048 + 1), 3);
  EXPECT_EQ(codewordLength(codewords.layout, codewords.layout.capacity), 0);
}

// Four words of one length and one hash meet the same three entries: the loader drops the
// fourth, so the builder must not write it. Two words on one entry would also blur the sample,
// so the second and third follow the sampled head (here: the whole rest of the list).
TEST_F(DictionaryBuilderTest, EveryWrittenWordLoadsBackInOrder) {
  scratch.write("list.txt",
                "bzbz\nbzcc\nccbz\ncccc\nan\nMarket\nmarket\n" + std::string(256, 'z') + "\nharbour\nriver\n");
  ASSERT_EQ(build({"--frequency-list", scratch.file("vyk-t.dic"), scratch.file("list.txt")}), 0) << errors;
  const Words expected{"bzbz", "market", "harbour", "river", "bzcc", "ccbz"};
  EXPECT_EQ(fileWords(scratch.file("vyk-t.dic")), expected);
  EXPECT_EQ(readFile(scratch.file("vyk-t.dic")).substr(0, 16), "6\n\n\n\n\n\n\n\n\n\n\n\n\nbz");
  ASSERT_TRUE(load("vyk-t.dic"));
  EXPECT_EQ(loadedWords(), expected);

  scratch.write("corpus.txt", "The harbour, the river and the HARBOUR.\r\nRiver stones; river tide.\n");
  ASSERT_EQ(build({"--min-count", "1", "--charset", "0", "\xC9", "\xE9", scratch.file("vyk-c.dic"),
                   scratch.file("corpus.txt")}),
            0)
      << errors;
  const Words fromText{"the", "river", "harbour", "and", "stones", "tide"};
  EXPECT_EQ(fileWords(scratch.file("vyk-c.dic")), fromText);
  ASSERT_TRUE(load("vyk-c.dic"));
  EXPECT_EQ(loadedWords(), fromText);
  EXPECT_TRUE(vykState.dictionary.pairs[0].isLower(0xE9));
}

// With nearly every byte above 0x7F a letter, four codeword bytes are left and the classes are
// sized from the word count: three words fit, and only those are written.
TEST_F(DictionaryBuilderTest, NoMoreWordsThanTheCodewordsCanReach) {
  std::string letters;
  for (int byte = 0x80; byte < 0xFC; ++byte) letters.push_back(char(byte));
  scratch.write("list.txt", "alpha\nbravo\ncharlie\ndelta\necho\nfoxtrot\n");
  ASSERT_EQ(build({"--frequency-list", "--charset", "0", letters, letters, scratch.file("vyk-n.dic"),
                   scratch.file("list.txt")}),
            0)
      << errors;
  const Words expected{"alpha", "bravo", "charlie"};
  EXPECT_EQ(fileWords(scratch.file("vyk-n.dic")), expected);
  ASSERT_TRUE(load("vyk-n.dic"));
  EXPECT_EQ(vykState.dictionary.codewords.layout.capacity, 4);
  EXPECT_EQ(loadedWords(), expected);
}

// Discovery must tell the two apart: sample words in both are ambiguous and hit neither.
TEST_F(DictionaryBuilderTest, MainDictionaryKeepsTheShortOnesSampleOutOfItsOwn) {
  std::string list;
  // Letters within 23 of each other: no two of these words share a hash entry.
  for (int i = 0; i < 400; ++i) list += "w" + std::string(1, char('a' + i / 20)) + char('a' + i % 20) + "x\n";
  scratch.write("list.txt", list);
  ASSERT_EQ(build({"--frequency-list", "--short", "200", scratch.file("vyk-short-t.dic"), scratch.file("list.txt")}),
            0);
  ASSERT_EQ(build({"--frequency-list", "--after", scratch.file("vyk-short-t.dic"), scratch.file("vyk-t.dic"),
                   scratch.file("list.txt")}),
            0);
  const Words shortWords = fileWords(scratch.file("vyk-short-t.dic"));
  const Words mainWords = fileWords(scratch.file("vyk-t.dic"));
  ASSERT_EQ(shortWords.size(), 200u);
  ASSERT_EQ(mainWords.size(), 400u);
  EXPECT_EQ(mainWords[0], shortWords[150]);
  EXPECT_EQ(mainWords[150], shortWords[0]);
  EXPECT_EQ(mainWords[300], "wpax");  // the rest in its place

  discoverDictionaries();
  for (int i = 0; i < SAMPLE_WORDS_PER_DICTIONARY; ++i) {
    const std::string& word = mainWords[size_t(i)];
    EXPECT_GT(vykState.dictionary.hashIndex[wordHash(reinterpret_cast<const uint8_t*>(word.data()),
                                                     int(word.size())) & WORD_HASH_MASK], 0)
        << word;
  }
  releaseDictionarySample();

  ASSERT_TRUE(load("vyk-t.dic", "vyk-short-t.dic"));
  Words combined = shortWords;
  for (const std::string& word : mainWords) {
    if (std::find(shortWords.begin(), shortWords.end(), word) == shortWords.end()) combined.push_back(word);
  }
  EXPECT_EQ(loadedWords(), combined);
}

// Words named w + two letters + x, letters within 23 of each other: no two share a hash entry.
std::string distinctWordList() {
  std::string list;
  for (int i = 0; i < 400; ++i) list += "w" + std::string(1, char('a' + i / 20)) + char('a' + i % 20) + "x\n";
  return list;
}

TEST(WordSelectionTest, KeepAllKeepsWordsWhoseCodewordSavesNothing) {
  // 2112 words fill the one- and two-byte codewords; "cat" comes next, on three bytes.
  WordCounts counts;
  for (int i = 0; i < 2112; ++i) {
    std::string word = "q";
    for (int n = i, k = 0; k < 4; ++k, n /= 26) word += char('a' + n % 26);
    counts.add(word, 10000 - i);
  }
  counts.add("cat", 1);
  const Codewords codewords = defaultCodewords();
  SelectionRules rules;
  Words words = selectWords(counts, codewords, rules);
  EXPECT_EQ(words.size(), 2112u);
  EXPECT_NE(words.back(), "cat");
  rules.keepAll = true;
  words = selectWords(counts, codewords, rules);
  ASSERT_EQ(words.size(), 2113u);
  EXPECT_EQ(words.back(), "cat");
  rules.maxWords = 10;  // a limit still keeps the most frequent
  EXPECT_EQ(selectWords(counts, codewords, rules), Words(words.begin(), words.begin() + 10));
}

// Sample lines of one or two letters take no index, so a short list's N words come on top.
TEST(WordSelectionTest, AShortListsSampleLinesDoNotCountAsItsWords) {
  WordCounts counts;
  for (const char* word : {"harbour", "quay", "pier", "dock"}) counts.add(word, 10);
  SelectionRules rules;
  rules.shortDictionary = true;
  rules.maxWords = 3;
  rules.sampleWords = {"of", "in"};
  EXPECT_EQ(selectWords(counts, defaultCodewords(), rules), (Words{"of", "in", "harbour", "quay", "pier"}));
}

// A third list beside a short and a main one: its sample starts with the given words that no
// other sample holds (two-letter ones take no index), goes on with the list's words that keep
// apart, and all three samples stay distinct for discovery.
TEST_F(DictionaryBuilderTest, SampleWordsLeadAndKeepApartFromBothOtherSamples) {
  scratch.write("list.txt", distinctWordList());
  const Words list = fileWords(scratch.write("plain.dic", "0\n\n\n\n\n\n\n\n\n\n\n\n\n" + distinctWordList()));
  scratch.write("sample.txt", "of\nin\n" + list[0] + "\nof\n");  // list[0] is the short list's
  const std::string shortFile = scratch.file("vyk-short-t.dic"), oldFile = scratch.file("vyk-t.dic");
  ASSERT_EQ(build({"--frequency-list", "--short", "100", shortFile, scratch.file("list.txt")}), 0) << errors;
  ASSERT_EQ(build({"--frequency-list", "--after", shortFile, oldFile, scratch.file("list.txt")}), 0) << errors;
  ASSERT_EQ(build({"--frequency-list", "--after", shortFile, "--apart", oldFile, "--sample", scratch.file("sample.txt"),
                   scratch.file("vyk-t2.dic"), scratch.file("list.txt")}),
            0)
      << errors;
  const Words newWords = fileWords(scratch.file("vyk-t2.dic"));
  ASSERT_EQ(newWords.size(), 402u);
  EXPECT_EQ(Words(newWords.begin(), newWords.begin() + 3), (Words{"of", "in", list[250]}));
  EXPECT_EQ(fileWords(oldFile)[0], list[100]);

  discoverDictionaries();
  ASSERT_EQ(vykState.sample.names.size(), 3u);
  for (size_t d = 0; d < 3; ++d) {
    const std::string& name = vykState.sample.names[d];
    const Words words = fileWords(scratch.file(name));
    // Slot 0 reads as empty: the first word of the first file is never found.
    for (size_t i = d == 0; i < std::min(words.size(), size_t(SAMPLE_WORDS_PER_DICTIONARY)); ++i) {
      const std::string& word = words[i];
      EXPECT_GT(vykState.dictionary.hashIndex[wordHash(reinterpret_cast<const uint8_t*>(word.data()),
                                                       int(word.size())) & WORD_HASH_MASK], 0)
          << name << " " << word;
    }
  }
  releaseDictionarySample();

  ASSERT_TRUE(load("vyk-t2.dic", "vyk-short-t.dic"));
  Words expected = fileWords(shortFile);
  for (const std::string& word : newWords) {
    if (word.size() >= 3 && std::find(expected.begin(), expected.end(), word) == expected.end()) expected.push_back(word);
  }
  EXPECT_EQ(loadedWords(), expected);
}

// Behind its sample every word here has a two-byte codeword, so the rest is one group: the
// levels first, then the spelling read backwards.
TEST_F(DictionaryBuilderTest, ReversedOrderSortsEachCodewordLength) {
  scratch.write("list.txt", distinctWordList());
  scratch.write("levels.txt", "wtax 1\nwsbx 1\nwttx 2\n");
  ASSERT_EQ(build({"--frequency-list", "--order", "reversed", "--levels", scratch.file("levels.txt"),
                   scratch.file("vyk-r.dic"), scratch.file("list.txt")}),
            0)
      << errors;
  const Words words = fileWords(scratch.file("vyk-r.dic"));
  const Words plain = fileWords(scratch.write("plain.dic", "0\n\n\n\n\n\n\n\n\n\n\n\n\n" + distinctWordList()));
  ASSERT_EQ(words.size(), 400u);
  EXPECT_EQ(Words(words.begin(), words.begin() + 150), Words(plain.begin(), plain.begin() + 150));
  EXPECT_EQ(Words(words.begin() + 150, words.begin() + 154), (Words{"wtax", "wsbx", "wttx", "wiax"}));
  for (size_t i = 154; i + 1 < words.size(); ++i) EXPECT_TRUE(reversedSpellingBefore(words[i], words[i + 1])) << i;
}

// The promise of the reversed order, checked as the loader sees it: behind a short list and
// sample lines, across the two- to three-byte boundary, every word keeps the codeword length
// the frequency order gives it.
TEST_F(DictionaryBuilderTest, ReversedOrderKeepsEveryCodewordLengthBehindAShortList) {
  std::string list, levels;
  for (int i = 0; i < 2400; ++i) {
    std::string word = "q";
    for (int n = i, k = 0; k < 4; ++k, n /= 26) word += char('a' + n % 26);
    list += word + "\n";
    levels += word + " " + std::to_string(i % 3) + "\n";
  }
  const std::string in = scratch.write("list.txt", list);
  scratch.write("levels.txt", levels);
  scratch.write("sample.txt", "of\nin\n");
  ASSERT_EQ(build({"--frequency-list", "--short", "100", scratch.file("vyk-short-t.dic"), in}), 0) << errors;
  const Words common{"--frequency-list", "--after", scratch.file("vyk-short-t.dic"), "--sample",
                     scratch.file("sample.txt"), "--keep-all"};
  Words byFrequency = common, reversed = common;
  byFrequency.insert(byFrequency.end(), {scratch.file("vyk-f.dic"), in});
  reversed.insert(reversed.end(), {"--order", "reversed", "--levels", scratch.file("levels.txt"),
                                   scratch.file("vyk-r.dic"), in});
  ASSERT_EQ(build(byFrequency), 0) << errors;
  ASSERT_EQ(build(reversed), 0) << errors;
  ASSERT_NE(fileWords(scratch.file("vyk-f.dic")), fileWords(scratch.file("vyk-r.dic")));

  auto lengths = [&](const std::string& mainName) {
    std::map<std::string, int> result;
    EXPECT_TRUE(load(mainName, "vyk-short-t.dic"));
    for (const std::string& word : fileWords(scratch.file(mainName))) {
      const int index = findWord(reinterpret_cast<const uint8_t*>(word.data()), int(word.size()));
      if (word.size() >= 3) result[word] = codewordLength(vykState.dictionary.codewords.layout, index);
    }
    releaseWordDictionary();
    return result;
  };
  const std::map<std::string, int> expected = lengths("vyk-f.dic");
  ASSERT_EQ(expected.size(), 2400u);
  EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.second == 3; }), 2400 - 2112);
  EXPECT_EQ(lengths("vyk-r.dic"), expected);
}

TEST_F(DictionaryBuilderTest, ExplainTellsWhichListsATextPicksAndHowMuchTheyHold) {
  const std::string list = distinctWordList();
  scratch.write("list.txt", list);
  scratch.write("sample.txt", "of\nin\n");
  const Words words = fileWords(scratch.write("plain.dic", "0\n\n\n\n\n\n\n\n\n\n\n\n\n" + list));
  ScratchDirectory dictionaries;
  const std::string shortFile = dictionaries.file("vyk-short-t.dic"), oldFile = dictionaries.file("vyk-t.dic");
  ASSERT_EQ(build({"--frequency-list", "--short", "100", shortFile, scratch.file("list.txt")}), 0);
  ASSERT_EQ(build({"--frequency-list", "--after", shortFile, oldFile, scratch.file("list.txt")}), 0);
  ASSERT_EQ(build({"--frequency-list", "--after", shortFile, "--apart", oldFile, "--sample", scratch.file("sample.txt"),
                   dictionaries.file("vyk-t2.dic"), scratch.file("list.txt")}),
            0);
  std::string text;  // a line's first letter is never looked up, hence the "x"
  for (int i = 0; i < 30; ++i) text += "x of in " + words[size_t(i)] + " " + words[size_t(260 + i)] + ".\n";
  scratch.write("text.txt", text);
  scratch.write("noise.bin", std::string(3000, '\0') + "\x01\x02");

  ASSERT_EQ(build({"--explain", "--dictionaries", dictionaries.path(), scratch.file("text.txt"), scratch.file("noise.bin")}), 0)
      << errors;
  // The short list's first word sits in slot 0, which reads as empty: 29 of its 30.
  EXPECT_EQ(printed, scratch.file("text.txt") + ": text; main vyk-t2.dic, short vyk-short-t.dic\n"
                     "  sample words found: vyk-short-t.dic 29 vyk-t.dic 0 vyk-t2.dic 90\n"
                     "  the chosen lists hold 100.0% of its 60 words of three letters or more\n" +
                     scratch.file("noise.bin") + ": not text\n"
                     "  sample words found: vyk-short-t.dic 0 vyk-t.dic 0 vyk-t2.dic 0\n");
  for (const std::string& unreadable : {scratch.file("missing.txt"), dictionaries.path()}) {
    EXPECT_EQ(build({"--explain", "--dictionaries", dictionaries.path(), unreadable}), 1) << unreadable;
    EXPECT_NE(errors.find(unreadable), std::string::npos) << errors;
    EXPECT_TRUE(printed.empty()) << printed;
  }
}

TEST_F(DictionaryBuilderTest, BadCommandLinesWriteNothing) {
  scratch.write("list.txt", "harbour\n");
  const std::string out = scratch.file("vyk-x.dic"), in = scratch.file("list.txt");
  for (const Words& args : {Words{out}, Words{"--short", "0", out, in}, Words{"--words", "x", out, in},
                            Words{"--charset", "6", "A", "a", out, in}, Words{"--charset", "0", "AB", "a", out, in},
                            Words{"--charset", "1", "A", "a", out, in}, Words{"--bogus", out, in},
                            Words{"--short", "5", "--after", in, out, in}, Words{"--order", "sideways", out, in},
                            Words{"--short", "5", "--keep-all", out, in}, Words{"--sample"}, Words{"--explain"},
                            Words{"--levels", in, out, in}}) {
    EXPECT_EQ(build(args), 2) << args[0];
    EXPECT_NE(errors.find("usage"), std::string::npos);
  }
  EXPECT_EQ(build({out, scratch.file("missing.txt")}), 1);
  EXPECT_TRUE(readFile(out).empty());
}

// A file an option names that cannot be read stops the build with its name, before any output;
// a directory opens like a file and must not pass for an empty list.
TEST_F(DictionaryBuilderTest, UnreadableOptionFilesStopTheBuild) {
  const std::string out = scratch.file("vyk-x.dic"), in = scratch.write("list.txt", "harbour\n");
  const std::string missing = scratch.file("missing.dic");
  ScratchDirectory folder;
  const std::string unlevelled = scratch.write("unlevelled.txt", "harbour 1\nquay\n");
  for (const char* option : {"--after", "--apart", "--levels", "--sample"}) {
    for (const std::string& file : {missing, folder.path()}) {
      EXPECT_EQ(build({"--frequency-list", "--order", "reversed", option, file, out, in}), 1) << option << " " << file;
      EXPECT_NE(errors.find(file), std::string::npos) << option << " " << errors;
      EXPECT_TRUE(readFile(out).empty()) << option << " " << file;
    }
  }
  EXPECT_EQ(build({"--frequency-list", "--order", "reversed", "--levels", unlevelled, out, in}), 1);
  EXPECT_NE(errors.find(unlevelled + ":2:"), std::string::npos) << errors;
  EXPECT_TRUE(readFile(out).empty());
}

// A plain word list given as levels would get levels from its ranks, rarest first: refused.
TEST(WordLevelsTest, EveryLineNeedsALevel) {
  struct Case {
    const char* list;
    int64_t badLine;
    std::unordered_map<std::string, int> levels;
  } cases[] = {
      {"walked 2\n3 Jumped\r\n\nwalked 1\ndon't 1\n", 0, {{"walked", 2}, {"jumped", 3}}},
      {"walked 2\njumped\n", 2, {{"walked", 2}}},
      {"walked 2 3\n", 1, {}},
      {"99999999999999999999 walked\n", 1, {}},  // too long for a level: no number at all
  };
  for (const Case& c : cases) {
    FILE* file = std::tmpfile();
    std::fputs(c.list, file);
    std::rewind(file);
    std::unordered_map<std::string, int> levels;
    EXPECT_EQ(readWordLevels(file, CharsetPair(), levels), c.badLine) << c.list;
    std::fclose(file);
    EXPECT_EQ(levels, c.levels) << c.list;
  }
}

TEST_F(DictionaryBuilderTest, ExplainRefusesAMissingDictionaryFolder) {
  const std::string text = scratch.write("text.txt", "the harbour\n");
  EXPECT_EQ(build({"--explain", "--dictionaries"}), 2);
  EXPECT_NE(errors.find("needs a directory"), std::string::npos) << errors;
  EXPECT_EQ(build({"--explain", "--dictionaries", scratch.file("nowhere"), text}), 1);
  EXPECT_NE(errors.find(scratch.file("nowhere")), std::string::npos) << errors;
  EXPECT_TRUE(printed.empty()) << printed;
}

}  // namespace
}  // namespace kavri
