#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "text/charset_pair.h"

namespace kavri {

inline constexpr int CHARSET_LINES = 2 * CHARSET_PAIRS;

// Lines 2 to 13 of a dictionary: for each pair 0..5 its upper-case line, then its lower-case line.
struct CharsetLines {
  std::string lines[CHARSET_LINES];

  std::string& upper(int pair) { return lines[2 * pair]; }
  std::string& lower(int pair) { return lines[2 * pair + 1]; }
  const std::string& upper(int pair) const { return lines[2 * pair]; }
  const std::string& lower(int pair) const { return lines[2 * pair + 1]; }

  // Pair 0 as the loader builds it: the dictionary's own letters.
  CharsetPair basePair() const;
};

// Why the loader would refuse these lines, or would read them otherwise than written; empty
// when they are sound. A line holds at most 255 bytes, all above 0x20; a pair's two lines have
// the same length; and a pair that is not empty has pair 0's length, since the loader requires
// that of whichever pair it makes active.
std::string charsetLinesProblem(const CharsetLines& charsets);

// Writes a dictionary: the word count, the twelve charset lines, then one word a line, LF line
// ends. False when the file cannot be written, and then no partial file stays under path.
bool writeDictionaryFile(const std::string& path, const std::vector<std::string>& words, const CharsetLines& charsets);

// The words of a dictionary file in file order, read by the loader's token rules (line 1 and
// the charset lines skipped); every token, also those the loader would not take.
std::vector<std::string> readDictionaryFileWords(FILE* file);

}  // namespace kavri
