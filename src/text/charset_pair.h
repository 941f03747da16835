#pragma once
#include <cstdint>
#include <cstring>

namespace kavri {

// One upper/lower line pair of a dictionary header: the k-th upper letter is the capital of the
// k-th lower letter. Positions are 1-based, 0 means "not a letter of this pair". A line holds at
// most 255 letters; letters beyond that are read and ignored (they would not fit the tables).
struct CharsetPair {
  uint8_t upperPosition[256];
  uint8_t lowerPosition[256];
  uint8_t upperLetter[256];
  uint8_t lowerLetter[256];
  int upperCount = 1;  // 1 + letters read into the line
  int lowerCount = 1;

  CharsetPair() { clear(); }

  void clear() {
    clearUpper();
    clearLower();
  }
  void clearUpper() {
    std::memset(upperPosition, 0, sizeof upperPosition);
    std::memset(upperLetter, 0, sizeof upperLetter);
    upperCount = 1;
  }
  void clearLower() {
    std::memset(lowerPosition, 0, sizeof lowerPosition);
    std::memset(lowerLetter, 0, sizeof lowerLetter);
    lowerCount = 1;
  }

  bool isLower(int byte) const { return lowerPosition[byte & 255] != 0; }
  bool isUpper(int byte) const { return upperPosition[byte & 255] != 0; }

  // Appends a letter at position count (1-based) of the line; false when the line is full.
  bool appendUpper(uint8_t letter) { return append(letter, upperPosition, upperLetter, upperCount); }
  bool appendLower(uint8_t letter) { return append(letter, lowerPosition, lowerLetter, lowerCount); }

 private:
  static bool append(uint8_t letter, uint8_t* position, uint8_t* letters, int& count) {
    if (count > 255) return false;
    position[letter] = static_cast<uint8_t>(count);
    letters[count] = letter;
    ++count;
    return true;
  }
};

inline constexpr int CHARSET_PAIRS = 6;

}  // namespace kavri
