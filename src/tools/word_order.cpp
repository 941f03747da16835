/*
 * Regroups a frequency-ordered word list so that similar words become neighbours while no codeword
 * changes length. Each word is dealt into a group by the codeword length of its index, and each
 * group is then sorted on its own.
 */
#include "tools/word_order.h"

#include <algorithm>
#include <climits>

#include "tools/word_selection.h"

namespace kavri {

bool reversedSpellingBefore(const std::string& a, const std::string& b) {
  // A word that is another's ending comes first: "ion" before "nation". Without the casts, bytes
  // from 0x80 up would sort before ASCII where char is signed.
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

std::vector<std::string> orderWithinCodewordLengths(const std::vector<std::string>& words,
                                                    const std::vector<bool>& takesIndex,
                                                    const CodewordLayout& layout, int64_t firstIndex,
                                                    const WordLevels& levels) {
  std::vector<std::string> result;
  std::vector<std::string> byLength[5];  // 0: beyond the capacity
  int64_t index = firstIndex;
  for (size_t i = 0; i < words.size(); ++i) {
    if (!takesIndex[i]) {
      result.push_back(words[i]);
    } else {
      // Only these words advance index: with firstIndex 1 and takesIndex {true, false, true},
      // words 0 and 2 get 1 and 2.
      byLength[codewordLength(layout, index++)].push_back(words[i]);
    }
  }
  auto levelOf = [&](const std::string& word) {
    auto it = levels.find(word);
    return it == levels.end() ? INT_MAX : it->second;
  };
  // Ascending lengths hand each group back the same run of indices; 0 goes last because those
  // indices lie past the capacity.
  for (int length : {1, 2, 3, 4, 0}) {
    std::vector<std::string>& group = byLength[length];
    // Words beyond the capacity are never found; their order does not matter.
    if (length != 0) {
      std::stable_sort(group.begin(), group.end(), [&](const std::string& a, const std::string& b) {
        const int la = levelOf(a), lb = levelOf(b);
        return la != lb ? la < lb : reversedSpellingBefore(a, b);
      });
    }
    result.insert(result.end(), group.begin(), group.end());
  }
  return result;
}

}  // namespace kavri
