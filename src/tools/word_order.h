#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/codewords.h"

namespace kavri {

// Commonness of words, lower is more common; a word without a level comes after all levels.
using WordLevels = std::unordered_map<std::string, int>;

// True when a's spelling read backwards comes before b's (bytes as unsigned values), so words
// with one ending sort next to each other.
bool reversedSpellingBefore(const std::string& a, const std::string& b);

// Reorders a frequency-ordered list for the model while keeping each word's codeword length.
// takesIndex[i] tells whether words[i] takes an index when loaded; the first such word gets
// firstIndex. The words that take none come first, in their order (then the others keep their
// indices); then, for each codeword length in turn, the words whose place in the frequency
// order gives that length, grouped by level and within a level in reversed spelling order.
std::vector<std::string> orderWithinCodewordLengths(const std::vector<std::string>& words,
                                                    const std::vector<bool>& takesIndex,
                                                    const CodewordLayout& layout, int64_t firstIndex,
                                                    const WordLevels& levels);

}  // namespace kavri
