#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/charset_pair.h"

namespace kavri {

// Words of a source with how often they occur, remembering the order in which they first came
// so that equal counts keep the order of the source.
class WordCounts {
 public:
  struct Entry {
    std::string word;
    int64_t count = 0;
  };

  void add(const std::string& word, int64_t count);
  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, size_t> position_;
  std::vector<Entry> entries_;
};

// A text's words as the text transform sees them: runs of ASCII letters and of the letters of
// pair (the text's own charset, pair 0 of the dictionary), cut where the case changes as the
// transform cuts them ("HTMLParser" gives "htmlp" and "arser"), capitals folded, and pieces of
// 1023 letters at most. Every word is counted, whatever its length.
void countTextWords(FILE* text, const CharsetPair& pair, WordCounts& counts);

// A frequency list: one entry a line (LF or CR LF), a word and optionally its count in either
// order ("the 9000", "9000 the", or "the" alone). Tokens end at bytes of 0x20 or less, as in a
// dictionary. A line without a count gets one from its rank (1e9 / rank), so a plain list most
// frequent first keeps its order. Capitals are folded; a line whose word holds anything but
// letters (ASCII or pair's) is skipped, since the transform never looks such a word up.
// Returns the number of lines skipped.
int64_t readFrequencyList(FILE* list, const CharsetPair& pair, WordCounts& counts);

// Commonness levels: one "word level" a line, in either order, capitals folded. Unlike a
// frequency list every line needs its number, since a rank-derived one would put the rarest
// first; a word seen again keeps its first level, and one holding anything but letters is
// passed over. Returns the number of the first line without a word and a level, else 0.
int64_t readWordLevels(FILE* list, const CharsetPair& pair, std::unordered_map<std::string, int>& levels);

}  // namespace kavri
