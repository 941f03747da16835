#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "common/ascii.h"
#include "platform/directory_listing.h"
#include "text/dictionary_directory.h"
#include "text/dictionary_reader.h"
#include "text/dictionary_sample.h"
#include "text/vyk_state.h"

namespace kavri {
namespace {

std::string lowered(std::string name) {
  for (char& c : name) {
    c = static_cast<char>(toAsciiLower(static_cast<unsigned char>(c)));
  }
  return name;
}

// The listing order differs between systems; the byte order of the lowered names does not, and
// it decides the block numbers and so ties between dictionaries. Names differing only in case
// are one dictionary.
std::vector<std::string> listDictionaries() {
  std::vector<std::string> names;
  for (std::string& name : findFiles(dictionaryDirectory(), "vyk-*.dic")) names.push_back(lowered(std::move(name)));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Enters a sample slot under the first probe of its hash. A word in two dictionaries, or two
// words on one entry, make the entry ambiguous (-1); a repeat within one block changes nothing.
void enterSample(DictionarySample& sample, BookedVector<int32_t>& hashIndex, int slot) {
  const uint8_t* bytes = sample.slotWord(slot);
  const int length = static_cast<int>(sample.slotLength[slot]);
  int32_t& entry = hashIndex[wordHash(bytes, length) & WORD_HASH_MASK];
  if (entry == 0) {
    entry = slot;
    return;
  }
  if (entry > 0 && entry / SAMPLE_SLOTS_PER_DICTIONARY == slot / SAMPLE_SLOTS_PER_DICTIONARY &&
      static_cast<int>(sample.slotLength[entry]) == length &&
      std::memcmp(sample.slotWord(entry), bytes, static_cast<size_t>(length)) == 0) {
    return;
  }
  entry = -1;
}

void storeSample(DictionarySample& sample, BookedVector<int32_t>& hashIndex, const std::string& word) {
  const int slot = sample.wordCounter++;
  sample.slotOffset[slot] = static_cast<uint32_t>(sample.slotBytes.size());
  sample.slotLength[slot] = static_cast<uint32_t>(word.size());
  sample.slotBytes.insert(sample.slotBytes.end(), word.begin(), word.end());
  enterSample(sample, hashIndex, slot);
}

void sampleDictionary(FILE* file, int dictionaryNumber) {
  DictionarySample& sample = vykState.sample;
  WordDictionary& dict = vykState.dictionary;
  CharsetPair* pairs = dict.pairs;
  std::string token;

  for (CharsetPair& pair : dict.pairs) pair.clearLower();
  skipDictionaryLine(file);
  for (int m = 0; m < CHARSET_PAIRS; ++m) {
    skipDictionaryLine(file);
    readDictionaryToken(file, token);
    for (char letter : token) {
      uint8_t byte = static_cast<uint8_t>(letter);
      if (!pairs[m].appendLower(byte)) break;
      sample.seen[byte] = true;
    }
  }

  sample.wordCounter = dictionaryNumber * SAMPLE_SLOTS_PER_DICTIONARY;
  for (int words = 0; words < SAMPLE_WORDS_PER_DICTIONARY; ++words) {
    if (!readDictionaryToken(file, token)) break;
    bool hasBaseLetter = false;
    for (char byte : token) hasBaseLetter |= pairs[0].isLower(static_cast<uint8_t>(byte));
    storeSample(sample, dict.hashIndex, token);
    if (!hasBaseLetter) continue;
    // The same word as it would be written in each other charset of the language.
    for (int k = 1; k <= 4; ++k) {
      if (pairs[k].lowerCount <= 1) continue;
      std::string variant = token;
      for (char& byte : variant) {
        int position = pairs[0].lowerPosition[static_cast<uint8_t>(byte)];
        if (position) byte = static_cast<char>(pairs[k].lowerLetter[position]);
      }
      storeSample(sample, dict.hashIndex, variant);
    }
  }
  sample.wordCounter = (dictionaryNumber + 1) * SAMPLE_SLOTS_PER_DICTIONARY;
}

}  // namespace

void discoverDictionaries() {
  DictionarySample& sample = vykState.sample;
  vykState.dictionary.clearHashIndex();
  std::memset(sample.seen, 0, sizeof sample.seen);
  sample.names.clear();
  sample.slotOffset.assign(size_t(MAX_DICTIONARIES) * SAMPLE_SLOTS_PER_DICTIONARY, 0);
  sample.slotLength.assign(size_t(MAX_DICTIONARIES) * SAMPLE_SLOTS_PER_DICTIONARY, 0);
  sample.slotBytes.clear();
  sample.wordCounter = 0;

  for (const std::string& name : listDictionaries()) {
    if (sample.names.size() >= size_t(MAX_DICTIONARIES)) break;
    // Loading opens the lowered name and a stream records its language part, so a dictionary
    // is only what can be opened that way (on a case-sensitive system, a lower-case name).
    if (!isSafeDictionaryFileName(name)) continue;
    FILE* file = std::fopen(dictionaryPath(name).c_str(), "rb");
    if (!file) continue;
    const int dictionaryNumber = static_cast<int>(sample.names.size());
    sample.names.push_back(name);
    sampleDictionary(file, dictionaryNumber);
    std::fclose(file);
  }
}

void releaseDictionarySample() {
  DictionarySample& sample = vykState.sample;
  BookedVector<uint32_t>().swap(sample.slotOffset);
  BookedVector<uint32_t>().swap(sample.slotLength);
  BookedVector<uint8_t>().swap(sample.slotBytes);
  sample.wordCounter = 0;
}

}  // namespace kavri
