/*
 * Reads dictionary files one byte at a time through getcUnlocked, so no other thread may use the
 * stream meanwhile.
 */
#include "text/dictionary_reader.h"

#include <cctype>

#include "platform/unlocked_io.h"

namespace kavri {

bool readDictionaryToken(FILE* file, std::string& token) {
  token.clear();
  for (;;) {
    int c = getcUnlocked(file);
    if (c == EOF) return false;
    // Each separator ends a token, so two in a row give an empty token and true.
    if (c <= 0x20) {
      if (c == '\r') getcUnlocked(file);
      return true;
    }
    token.push_back(static_cast<char>(c));
  }
}

void skipDictionaryLine(FILE* file) {
  for (;;) {
    int c = getcUnlocked(file);
    if (c == EOF) return;
    if (c < 0x20) {
      if (c == '\r') getcUnlocked(file);
      return;
    }
  }
}

int64_t readDictionaryWordCount(FILE* file) {
  int c = getcUnlocked(file);
  while (c != EOF && std::isspace(c)) c = getcUnlocked(file);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = getcUnlocked(file);
  }
  int64_t value = 0;
  while (c >= '0' && c <= '9') {
    // Testing before multiplying stops growth at about 1.1e13, far below overflow; further digits
    // are still consumed.
    if (value < (int64_t(1) << 40)) value = value * 10 + (c - '0');
    c = getcUnlocked(file);
  }
  // The byte that ended the number goes back, so a line end is still there for skipDictionaryLine.
  if (c != EOF) std::ungetc(c, file);
  return negative ? -value : value;
}

}  // namespace kavri
