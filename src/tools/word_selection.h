#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "text/codewords.h"
#include "tools/word_counts.h"
#include "tools/word_order.h"

namespace kavri {

enum class WordOrder {
  Frequency,                 // most frequent first
  ReversedWithinCodeLength,  // see orderWithinCodewordLengths
};

// What decides which words a dictionary gets and in which order.
struct SelectionRules {
  // A short dictionary: the maxWords most frequent words, nothing else considered.
  bool shortDictionary = false;
  // At most this many words; 0 for every word that saves bytes.
  size_t maxWords = 0;
  // Words seen fewer times are left out.
  int64_t minCount = 1;
  // The words of the short dictionary that is loaded before this one, as it loads them. They
  // take the first indices, so this file's codewords start after them and its copies of them
  // take none; and the first 150 of them are the short dictionary's sample, which this file's
  // own sample (its first 150 words) must not repeat, or discovery could tell neither apart.
  std::vector<std::string> loadedBefore;
  // Every word the loader takes, also those whose codeword saves nothing at their place.
  bool keepAll = false;
  WordOrder order = WordOrder::Frequency;
  // Groups the words of one codeword length under ReversedWithinCodeLength.
  WordLevels levels;
  // Words for the sample, best first: the first 150 lines are those of them that keep apart
  // from each other and from the other samples (then words of the list fill any room left).
  // Words of one or two letters take no index, so they cost the list nothing.
  std::vector<std::string> sampleWords;
  // The samples of further dictionaries found beside this one, which this one's must not meet.
  std::vector<std::string> otherSamples;
};

// Chooses and orders the words of a dictionary from counts, for the codeword classes of
// codewords (computed for the dictionary's charset lines).
//
// A word at index i would save count * (length - codeword length of i) bytes. For any chosen
// set, listing it most frequent first gives the shortest codewords to the most frequent words
// and so the greatest total saving; the set is then the words with the greatest savings at
// their places in that order, found by dropping the weakest and placing the rest again until
// the set stays (keepAll: every word). The first 150 words, the file's sample for discovery,
// are then the sample words that keep apart, followed by the list's words as far as needed,
// made distinct in their sample entries from each other and from the short dictionary's and
// the other samples by moving the words that clash to just after them. The rest may then be
// reordered within codeword lengths. Only words the loader takes are written: 3 to 255
// bytes, each once, and none that its hash index could not place after the words before it
// (alone, and after loadedBefore); shorter ones only as sample words.
std::vector<std::string> selectWords(const WordCounts& counts, const Codewords& codewords,
                                     const SelectionRules& rules);

// The length of the codeword of a 1-based dictionary index; 0 when the index is beyond the
// capacity (the word would never be found).
int codewordLength(const CodewordLayout& layout, int64_t index);

}  // namespace kavri
