#include "text/word_dictionary.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/crc32.h"
#include "text/dictionary_directory.h"
#include "text/dictionary_reader.h"
#include "text/vyk_state.h"

namespace kavri {
namespace {

// Longest word a dictionary can hold: its length is kept in one byte. Longer tokens are
// dropped like words of one or two bytes, so they take no index.
constexpr size_t MAX_WORD_LENGTH = 255;

uint32_t probePosition(uint32_t hash, int probe, int length) {
  static constexpr uint32_t stride[3] = {0, 37, 1369};
  return (hash + stride[probe] * static_cast<uint32_t>(length)) & WORD_HASH_MASK;
}

// Tokens hold no byte below 0x21, so a zero byte ends each one unambiguously.
void addToken(Crc32& content, const std::string& token) {
  content.add(token.data(), token.size());
  content.add(0);
}

bool sameWord(const WordDictionary& dict, int index, const uint8_t* bytes, int length) {
  return dict.length(index) == length && std::memcmp(dict.word(index), bytes, static_cast<size_t>(length)) == 0;
}

// Reads the six charset pairs into (or, for a short dictionary, after) the letters already in
// the tables. Scores each pair by how often the sampled text uses its letters, earlier letters
// weighing more.
void readCharsetPairs(FILE* file, WordDictionary& dict, const uint32_t* byteCounts, int64_t score[CHARSET_PAIRS],
                      Crc32& content) {
  std::string line;
  for (int m = 0; m < CHARSET_PAIRS; ++m) {
    CharsetPair& pair = dict.pairs[m];
    for (int upper = 1; upper >= 0; --upper) {
      readDictionaryToken(file, line);
      addToken(content, line);
      int k = 0;
      for (char letter : line) {
        uint8_t byte = static_cast<uint8_t>(letter);
        if (!(upper ? pair.appendUpper(byte) : pair.appendLower(byte))) break;
        if (byteCounts) score[m] += int64_t(byteCounts[byte]) * (100 - k);
        ++k;
      }
    }
  }
}

bool checkCharsets(const WordDictionary& dict, std::string_view firstPath, std::string_view secondPath) {
  const CharsetPair& base = dict.pairs[0];
  if (base.upperCount != base.lowerCount) {
    std::printf("Bad the first charset in %.*s (the 2nd and the 3rd line length are different)\n",
                int(firstPath.size()), firstPath.data());
    return false;
  }
  const CharsetPair& active = dict.active();
  if (active.upperCount != active.lowerCount || active.lowerCount != base.lowerCount) {
    std::printf("Bad the second charset in %.*s (the %dth and the %dth line length are different)\n",
                int(secondPath.size()), secondPath.data(), 2 * dict.activePair + 2, 2 * dict.activePair + 3);
    return false;
  }
  return true;
}

void reportUnopenedDictionary(std::string_view path) {
  vykState.dictionary.unopenedPath = std::string(path);
  std::fputs("Can't open dictionary ", stdout);
  std::fwrite(path.data(), 1, path.size(), stdout);  // all of it, also past a zero byte
  std::fputc('\n', stdout);
}

void allocateWordTables(WordDictionary& dict) {
  // One spare entry: with no codeword bytes at all the capacity is 0 and index 1 is still
  // written once before the count is cut back.
  size_t entries = static_cast<size_t>(dict.codewords.layout.capacity) + 2;
  dict.wordOffset.assign(entries, 0);
  dict.wordLength.assign(entries, 0);
}

// Reads words up to the end of the file. Returns false once the capacity is reached, which ends
// the reading of every file of this load.
bool readWords(FILE* file, WordDictionary& dict, Crc32& content) {
  std::string token;
  const CharsetPair& base = dict.pairs[0];
  const CharsetPair& national = dict.pairs[5];
  const int capacity = dict.codewords.layout.capacity;
  while (readDictionaryToken(file, token)) {
    addToken(content, token);
    if (dict.activePair == 5) {
      for (char& byte : token) {
        int position = base.lowerPosition[static_cast<uint8_t>(byte)];
        if (position) byte = static_cast<char>(national.lowerLetter[position]);
      }
    }
    if (token.size() < 3 || token.size() > MAX_WORD_LENGTH) continue;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(token.data());
    const int length = static_cast<int>(token.size());
    const uint32_t hash = wordHash(bytes, length);
    for (int probe = 0; probe < 3; ++probe) {
      int32_t& entry = dict.hashIndex[probePosition(hash, probe, length)];
      if (entry == 0) {
        entry = dict.count;
        dict.wordOffset[dict.count] = static_cast<uint32_t>(dict.wordBytes.size());
        dict.wordLength[dict.count] = static_cast<uint8_t>(length);
        dict.wordBytes.insert(dict.wordBytes.end(), bytes, bytes + length);
        dict.wordBytes.push_back(0);
        ++dict.count;
        break;
      }
      if (sameWord(dict, entry, bytes, length)) break;
    }
    if (dict.count > capacity) {
      dict.count = capacity;
      return false;
    }
  }
  return true;
}

}  // namespace

uint32_t wordHash(const uint8_t* bytes, int length) {
  uint32_t hash = 0;
  for (int i = 0; i < length; ++i) hash = hash * 23 + bytes[i];
  return hash;
}

void WordDictionary::clearHashIndex() { hashIndex.assign(size_t(1) << WORD_HASH_BITS, 0); }

void WordDictionary::releaseWords() {
  BookedVector<uint32_t>().swap(wordOffset);
  BookedVector<uint8_t>().swap(wordLength);
  BookedVector<uint8_t>().swap(wordBytes);
  count = 0;
}

bool loadDictionaries(std::string_view mainPath, std::string_view shortPath, bool choosePair,
                      const uint32_t* byteCounts) {
  WordDictionary& dict = vykState.dictionary;
  const TransformOptions options = vykState.transformOptions;
  dict.contentCrc.reset();
  dict.unopenedPath.clear();
  dict.releaseWords();
  dict.clearHashIndex();
  for (CharsetPair& pair : dict.pairs) pair.clear();
  // The decoder's pair comes from the stream being read.
  if (dict.activePair < 0 || dict.activePair >= CHARSET_PAIRS) return false;

  if (mainPath.empty() && shortPath.empty()) {
    computeCodewordLayout(dict.codewords, options, dict.active(), 0);
    return true;
  }
  if (mainPath.empty()) std::swap(mainPath, shortPath);
  if (!(options & OPTION_USE_DICTIONARY)) {
    computeCodewordLayout(dict.codewords, options, dict.active(), 0);
    return true;
  }

  FILE* mainFile = openDictionaryFile(mainPath);
  if (!mainFile) {
    reportUnopenedDictionary(mainPath);
    return false;
  }
  const int64_t wordCount = readDictionaryWordCount(mainFile);
  skipDictionaryLine(mainFile);
  Crc32 content;
  for (int shift = 56; shift >= 0; shift -= 8) content.add(static_cast<uint8_t>(static_cast<uint64_t>(wordCount) >> shift));

  int64_t score[CHARSET_PAIRS] = {};
  readCharsetPairs(mainFile, dict, choosePair ? byteCounts : nullptr, score, content);
  if (choosePair) {
    int best = 0;
    for (int m = 1; m < 5; ++m) {
      if (score[m] > score[best]) best = m;
    }
    dict.activePair = (score[best] == 0 && dict.pairs[5].lowerCount > 1) ? 5 : best;
  }
  if (!checkCharsets(dict, mainPath, mainPath)) {
    std::fclose(mainFile);
    return false;
  }

  dict.count = 1;
  bool keepReading = true;
  if (!shortPath.empty()) {
    FILE* shortFile = openDictionaryFile(shortPath);
    if (!shortFile) {
      reportUnopenedDictionary(shortPath);
      std::fclose(mainFile);
      return false;
    }
    skipDictionaryLine(shortFile);
    readCharsetPairs(shortFile, dict, nullptr, score, content);
    if (!checkCharsets(dict, shortPath, mainPath)) {
      std::fclose(shortFile);
      std::fclose(mainFile);
      return false;
    }
    computeCodewordLayout(dict.codewords, options, dict.active(), wordCount);
    allocateWordTables(dict);
    keepReading = readWords(shortFile, dict, content);
    std::fclose(shortFile);
  } else {
    computeCodewordLayout(dict.codewords, options, dict.active(), wordCount);
    allocateWordTables(dict);
  }
  if (keepReading) readWords(mainFile, dict, content);
  dict.contentCrc = content.value();

  // The word list is already in the text's charset; the text is then used as it is.
  if (choosePair && dict.activePair == 5) {
    for (CharsetPair& pair : dict.pairs) pair.clear();
  }
  std::fclose(mainFile);
  return true;
}

int findWord(const uint8_t* bytes, int length) {
  const WordDictionary& dict = vykState.dictionary;
  if (dict.hashIndex.empty() || dict.count <= 0) return -1;
  const uint32_t hash = wordHash(bytes, length);
  for (int probe = 0; probe < 3; ++probe) {
    int32_t entry = dict.hashIndex[probePosition(hash, probe, length)];
    if (entry == 0) return -1;
    // Anything but a loaded word (a sample slot left by a later discovery) cannot be the answer.
    if (entry < 0 || static_cast<size_t>(entry) >= dict.wordLength.size()) continue;
    if (sameWord(dict, entry, bytes, length)) return entry >= dict.codewords.layout.capacity ? -1 : entry;
  }
  return -1;
}

void releaseWordDictionary() { vykState.dictionary.releaseWords(); }

}  // namespace kavri
