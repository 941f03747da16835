#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/booked_allocator.h"
#include "text/charset_pair.h"
#include "text/codewords.h"

namespace kavri {

inline constexpr int WORD_HASH_BITS = 21;
inline constexpr uint32_t WORD_HASH_MASK = (1u << WORD_HASH_BITS) - 1;

// h = h*23 + byte over the word, in 32-bit unsigned arithmetic; callers mask it to 21 bits.
uint32_t wordHash(const uint8_t* bytes, int length);

// The loaded word list of one transformed file (main and short dictionary together), its
// charset pairs and its codewords. Index 0 is never a word; words are numbered from 1 in load
// order, short dictionary first.
//
// The charset pairs are shared with discovery, which rewrites the lower-case tables of every
// pair and leaves the upper-case ones as the last load left them; the text analysis folds
// capitals with both. Nothing but discovery and loading changes them.
struct WordDictionary {
  CharsetPair pairs[CHARSET_PAIRS];
  int activePair = 0;  // 0..5: the pair whose letters the current text uses
  Codewords codewords;

  int count = 0;  // next free index: 1 + number of loaded words (0 before any load)

  // Set by a load that read dictionary files: the CRC-32 of their parsed content in the order it
  // is read (the main file's word count as 8 bytes big-endian, the charset lines of the main and
  // the short file, then the words of the short and the main file, each token followed by a zero
  // byte). Line ends and the short file's first line do not count, so a copy with other line
  // ends matches, while any change to what decoding uses does not.
  std::optional<uint32_t> contentCrc;
  // The dictionary file the last load could not open ("" when none).
  std::string unopenedPath;

  // hashIndex: 2^21 word indices (0 = empty). Discovery uses the same table for its sample
  // slots (see DictionarySample), so a load always starts by clearing it.
  BookedVector<int32_t> hashIndex;

  BookedVector<uint32_t> wordOffset;  // index -> offset of the word in wordBytes
  BookedVector<uint8_t> wordLength;   // index -> length in bytes (words are at most 255 bytes)
  BookedVector<uint8_t> wordBytes;    // zero-terminated words

  const uint8_t* word(int index) const { return wordBytes.data() + wordOffset[index]; }
  int length(int index) const { return wordLength[index]; }
  const CharsetPair& active() const { return pairs[activePair]; }

  // Allocates the hash index on first use and clears it.
  void clearHashIndex();
  // Frees the words (count 0); the charset pairs, codewords and hash index stay.
  void releaseWords();
};

// Loads the main and/or short dictionary (either path may be empty for none; a short one alone
// is loaded as if it were the main one) into vykState.dictionary, with
// vykState.transformOptions as input. choosePair (encoding): activePair is chosen from
// byteCounts (256 counts of the analysed text). Otherwise (decoding) activePair must already
// hold the stream's value; one above 5 fails the load without a message. Without paths or without
// OPTION_USE_DICTIONARY only the codeword layout is computed and nothing is opened.
// On failure the message ("Can't open dictionary %s\n", or one of the two charset messages) has
// been printed to standard output and false comes back. A path is only opened when it is
// dictionaryDirectory() followed by a safe file name (see openDictionaryFile); any other counts
// as a dictionary that cannot be opened.
bool loadDictionaries(std::string_view mainPath, std::string_view shortPath, bool choosePair,
                      const uint32_t* byteCounts);
// The same with null for none.
inline bool loadDictionaries(const char* mainPath, const char* shortPath, bool choosePair,
                             const uint32_t* byteCounts) {
  return loadDictionaries(std::string_view(mainPath ? mainPath : ""), std::string_view(shortPath ? shortPath : ""),
                          choosePair, byteCounts);
}

// Index of the word (as stored, pair-0 letters, lowered as the encoder lowers), or -1. Indices
// of capacity or more never come back. Meaningful after loadDictionaries and until the next
// discovery, which reuses the hash index.
int findWord(const uint8_t* bytes, int length);

// Frees the words of the last load, as the filter does when a file is done.
void releaseWordDictionary();

}  // namespace kavri
