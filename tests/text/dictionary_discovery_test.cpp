/*
 * Checks which dictionary files discovery accepts and how their words are sampled into the global
 * vykState. discoverDictionaries reads the directory set beforehand, lists the accepted names,
 * copies words into slots and enters them in the hash index, where 0 reads as empty and -1 marks a
 * word found in several dictionaries. This state outlives a test, so the fixture sets a fresh
 * directory first and releases the sample at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "text/dictionary_directory.h"
#include "text/dictionary_sample.h"
#include "text/vyk_state.h"
#include "text_test_support.h"

namespace kavri {
namespace {

using testing_support::dictionaryText;
using testing_support::noCharsets;
using testing_support::ScratchDirectory;

// Returns the raw index entry without comparing the slot's text, so a test word whose hash
// collided with another word's would get that word's entry.
int32_t sampleEntry(const std::string& word) {
  return vykState.dictionary.hashIndex[wordHash(reinterpret_cast<const uint8_t*>(word.data()), int(word.size())) &
                                       WORD_HASH_MASK];
}

std::string slotWord(int slot) {
  const DictionarySample& sample = vykState.sample;
  return std::string(reinterpret_cast<const char*>(sample.slotWord(slot)), sample.slotLength[slot]);
}

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { setDictionaryDirectory(scratch.path()); }
  // Runs while scratch still exists; its destructor then restores the default directory and
  // deletes the files.
  void TearDown() override { releaseDictionarySample(); }
  ScratchDirectory scratch;
};

TEST_F(DiscoveryTest, NamesAreOrderedByteWiseAndMustOpenUnderTheirLoweredName) {
  const std::string dictionary = dictionaryText("1", noCharsets(), "word\n");
  // Among the names turned down are ones with a space, two dots in a row or another extension. The
  // expected list relies on a case-sensitive file system, and 0xE9 sorts after 'z' because bytes
  // compare as unsigned.
  for (const char* name : {"vyk-short-c.dic", "vyk-b.dic", "vyk-a.dic", "vyk-\xE9t\xE9.dic", "vyk-x y.dic",
                           "vyk-p..q.dic", "VYK-y.dic", "vyk-z.txt", "vyk-Z.dic", "vyk-z.dic", "vyk-D.dic"}) {
    scratch.write(name, dictionary);
  }
  std::filesystem::create_directories(scratch.file("vyk-dir.dic"));
  discoverDictionaries();
  // "vyk-D.dic" cannot be opened as "vyk-d.dic" here; "vyk-Z.dic" and "vyk-z.dic" are one name.
  EXPECT_EQ(vykState.sample.names,
            (std::vector<std::string>{"vyk-a.dic", "vyk-b.dic", "vyk-short-c.dic", "vyk-z.dic", "vyk-\xE9t\xE9.dic"}));
  // A dictionary with a single word still uses up its whole block.
  EXPECT_EQ(vykState.sample.wordCounter, 5 * SAMPLE_SLOTS_PER_DICTIONARY);
  EXPECT_EQ(vykState.dictionary.hashIndex[wordHash(reinterpret_cast<const uint8_t*>("word"), 4) & WORD_HASH_MASK], -1);
}

TEST_F(DiscoveryTest, EachDictionaryOwnsOneBlockOfSlots) {
  std::string many;
  for (int i = 0; i < 200; ++i) many += "w" + std::to_string(i) + "\n";
  scratch.write("vyk-a.dic", dictionaryText("5", noCharsets(), "first\nsecond\nshared\nsecond\n\ntail"));
  scratch.write("vyk-b.dic", dictionaryText("5", noCharsets(), "shared\nother\n"));
  scratch.write("vyk-c.dic", dictionaryText("200", noCharsets(), many));
  discoverDictionaries();
  const DictionarySample& sample = vykState.sample;

  EXPECT_EQ(slotWord(0), "first");
  EXPECT_EQ(sampleEntry("first"), 0);  // slot 0 reads as empty
  EXPECT_EQ(sampleEntry("second"), 1);  // its repeat in the same block leaves it alone
  // The word had slot 2 until vyk-b.dic brought it as well.
  EXPECT_EQ(sampleEntry("shared"), -1);
  EXPECT_EQ(slotWord(3), "second");
  EXPECT_EQ(slotWord(4), "");  // the empty line is a token too
  EXPECT_EQ(sampleEntry(""), 4);
  EXPECT_EQ(sampleEntry("tail"), 0);  // ended by the end of the file: dropped
  // Blocks are 750 slots long, so vyk-b.dic starts at 750 and its second word is at 751; vyk-c.dic
  // starts at 1500.
  EXPECT_EQ(sampleEntry("other"), 751);

  EXPECT_EQ(sampleEntry("w0"), 1500);
  EXPECT_EQ(sampleEntry("w149"), 1649);
  // Sampling of vyk-c.dic stops after 150 words, w0 to w149, although its block has room for more.
  EXPECT_EQ(sampleEntry("w150"), 0);
  EXPECT_EQ(sample.wordCounter, 3 * SAMPLE_SLOTS_PER_DICTIONARY);

  // Releasing drops the slots but keeps the names, which the text analysis tests read after their
  // own release.
  releaseDictionarySample();
  EXPECT_FALSE(sample.allocated());
  EXPECT_EQ(sample.wordCounter, 0);
  EXPECT_EQ(sample.names.size(), 3u);
}

TEST_F(DiscoveryTest, NationalWordsAreSampledInEveryCharsetOfTheirLanguage) {
  scratch.copyFixture("dictionaries/vyk-nat.dic", "vyk-nat.dic");
  // The pair tables are global too, so the base pair is cleared to remove what other tests left in
  // it.
  CharsetPair& base = vykState.dictionary.pairs[0];
  base.clear();
  base.appendUpper(0x41);  // an upper-case table left by an earlier load
  discoverDictionaries();
  const DictionarySample& sample = vykState.sample;

  EXPECT_EQ(slotWord(0), "k\xE0t");
  EXPECT_EQ(slotWord(1), "k\xA0t");  // pair 1; pairs 2 to 4 are empty
  EXPECT_EQ(slotWord(2), "m\xE1ra");
  EXPECT_EQ(sampleEntry("k\xA0t"), 1);
  EXPECT_EQ(sampleEntry("m\xA1ra"), 3);
  EXPECT_EQ(sampleEntry("tor"), 8);  // no national letter: one form
  EXPECT_EQ(sampleEntry("v\xA0l\xA1"), 10);
  EXPECT_EQ(sampleEntry("k\xF0t"), 0);  // pair 5 is never sampled

  // Lower-case letters of pair 5 (0xF0, 0xF3) count as seen although no word is sampled in that
  // pair; capitals and plain ASCII letters do not.
  for (int byte : {0xE0, 0xE3, 0xA0, 0xA3, 0xF0, 0xF3}) EXPECT_TRUE(sample.seen[byte]) << byte;
  for (int byte : {0xC0, 0x80, 0xD0, int('k')}) EXPECT_FALSE(sample.seen[byte]) << byte;
  EXPECT_TRUE(base.isLower(0xE0));
  EXPECT_EQ(vykState.dictionary.pairs[1].lowerCount, 5);
  // Discovery leaves the upper-case table alone: the old 0x41 survives and 0xC0 is not added.
  EXPECT_TRUE(base.isUpper(0x41));
  EXPECT_FALSE(base.isUpper(0xC0));
}

TEST_F(DiscoveryTest, NoDirectoryAndTooManyDictionaries) {
  setDictionaryDirectory(scratch.file("missing"));
  discoverDictionaries();
  EXPECT_TRUE(vykState.sample.names.empty());
  // Finding no dictionary still leaves an allocated, empty sample.
  EXPECT_TRUE(vykState.sample.allocated());

  setDictionaryDirectory(scratch.path());
  const std::string dictionary = dictionaryText("1", noCharsets(), "word\nmore\n");
  // Numbering from 1000 keeps the digit count equal, so byte order is numeric order and the 255
  // names kept are 1000 to 1254.
  for (int i = 0; i < 260; ++i) scratch.write("vyk-" + std::to_string(1000 + i) + ".dic", dictionary);
  discoverDictionaries();
  ASSERT_EQ(vykState.sample.names.size(), size_t(MAX_DICTIONARIES));
  EXPECT_EQ(vykState.sample.names.back(), "vyk-1254.dic");
  EXPECT_EQ(sampleEntry("more"), -1);
}

}  // namespace
}  // namespace kavri
