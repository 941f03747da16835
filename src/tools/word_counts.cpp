/*
 * Cuts texts into words and reads word lists, folding capitals with a charset pair so that the
 * same word from different sources meets in one entry. Texts are cut letter by letter according to
 * their case, while lists are split into lines and tokens and their words must consist of letters
 * alone. Totals gather in WordCounts, which keeps distinct words in the order they were first
 * added.
 */
#include "tools/word_counts.h"

#include <algorithm>
#include <limits>

namespace kavri {
namespace {

// Longest word the transform collects before it flushes a piece.
constexpr size_t MAX_TEXT_WORD = 1023;

bool isLowerLetter(const CharsetPair& pair, int c) { return (c >= 'a' && c <= 'z') || pair.isLower(c); }
bool isUpperLetter(const CharsetPair& pair, int c) { return (c >= 'A' && c <= 'Z') || pair.isUpper(c); }

uint8_t lowered(const CharsetPair& pair, uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
  // A byte that is a lower letter of the pair stays one, also when it is listed as a capital too.
  if (pair.isLower(c)) return c;
  // Position 0 means the byte is not a capital of the pair, and it comes back unchanged.
  int position = pair.upperPosition[c];
  return position ? pair.lowerLetter[position] : c;
}

// Folds capitals; false when a byte is not a letter.
bool lowerWord(const CharsetPair& pair, std::string& word) {
  for (char& byte : word) {
    uint8_t c = static_cast<uint8_t>(byte);
    if (!isLowerLetter(pair, c) && !isUpperLetter(pair, c)) return false;
    byte = static_cast<char>(lowered(pair, c));
  }
  return true;
}

// At most 18 digits, so that std::stoll in the callers cannot go out of range and throw.
bool isNumber(const std::string& token) {
  if (token.empty() || token.size() > 18) return false;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Reads one line; false at the end of the file with nothing read.
bool readLine(FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // An empty line still counts as read, because it ended at a line feed; so does a last line
  // without one.
  return c != EOF || !line.empty();
}

std::vector<std::string> tokensOf(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  for (char byte : line) {
    // Control bytes separate tokens as spaces do, so the carriage return of a CRLF line end
    // disappears here.
    if (static_cast<uint8_t>(byte) <= 0x20) {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token.push_back(byte);
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

}  // namespace

void WordCounts::add(const std::string& word, int64_t count) {
  // The map holds each word's index in entries_; entries_.size() is the index the push_back below
  // gives a new word.
  auto [it, inserted] = position_.try_emplace(word, entries_.size());
  if (inserted) entries_.push_back({word, 0});
  int64_t& total = entries_[it->second].count;
  // The total stops at the largest int64_t. Comparing with the room left avoids the signed
  // overflow that adding first could cause.
  total = count > std::numeric_limits<int64_t>::max() - total ? std::numeric_limits<int64_t>::max() : total + count;
}

// A word ends at a non-letter or where the case pattern breaks: "HelloWORLDly" gives "hello",
// "world" and "ly". Only the first letter of a capitalised word and all letters of an all-capitals
// word are folded when it is flushed.
void countTextWords(FILE* text, const CharsetPair& pair, WordCounts& counts) {
  enum class Case { Lower, Capitalised, AllCapitals };
  std::string word;
  Case state = Case::Lower;
  auto flush = [&] {
    if (word.empty()) return;
    if (state == Case::Capitalised) {
      word[0] = static_cast<char>(lowered(pair, static_cast<uint8_t>(word[0])));
    } else if (state == Case::AllCapitals) {
      for (char& byte : word) byte = static_cast<char>(lowered(pair, static_cast<uint8_t>(byte)));
    }
    counts.add(word, 1);
    word.clear();
  };
  auto startWord = [&](int c, Case newState) {
    flush();
    word.push_back(static_cast<char>(c));
    state = newState;
  };

  int c;
  while ((c = std::getc(text)) != EOF) {
    if (isLowerLetter(pair, c)) {
      if (word.empty()) {
        state = Case::Lower;
      } else if (state == Case::AllCapitals) {
        startWord(c, Case::Lower);
        continue;
      }
      word.push_back(static_cast<char>(c));
    } else if (isUpperLetter(pair, c)) {
      if (word.empty()) {
        state = Case::Capitalised;
      } else if (state == Case::Capitalised) {
        // A second capital directly after the first makes the word all capitals; after any small
        // letter it starts a new word.
        if (word.size() != 1) {
          startWord(c, Case::Capitalised);
          continue;
        }
        state = Case::AllCapitals;
      } else if (state == Case::Lower) {
        startWord(c, Case::Capitalised);
        continue;
      }
      word.push_back(static_cast<char>(c));
    } else {
      flush();
      continue;
    }
    // A longer run of letters goes on as a new word, whose case is set by its next letter.
    if (word.size() == MAX_TEXT_WORD) flush();
  }
  flush();
}

int64_t readFrequencyList(FILE* list, const CharsetPair& pair, WordCounts& counts) {
  int64_t skipped = 0;
  int64_t rank = 0;
  std::string line;
  while (readLine(list, line)) {
    std::vector<std::string> tokens = tokensOf(line);
    if (tokens.empty()) continue;
    std::string word;
    int64_t count = -1;
    bool understood = tokens.size() <= 2;
    for (std::string& token : tokens) {
      // The first number on the line is the count, on either side of the word. In "12 34" the
      // second number is taken as the word, and it is then skipped unless the pair lists digits as
      // letters.
      if (isNumber(token) && count < 0) {
        count = std::stoll(token);
      } else if (word.empty()) {
        word = std::move(token);
      } else {
        understood = false;
      }
    }
    if (!understood || word.empty() || !lowerWord(pair, word)) {
      ++skipped;
      continue;
    }
    ++rank;
    // Without counts the position stands in for frequency: the first word gets 1000000000, the
    // fourth 250000000. Skipped lines do not use up a rank, and ranks start anew with each list.
    counts.add(word, count >= 0 ? count : 1000000000 / rank);
  }
  return skipped;
}

int64_t readWordLevels(FILE* list, const CharsetPair& pair, std::unordered_map<std::string, int>& levels) {
  int64_t line = 0;
  std::string text;
  while (readLine(list, text)) {
    ++line;
    std::vector<std::string> tokens = tokensOf(text);
    if (tokens.empty()) continue;
    const bool numberFirst = tokens.size() == 2 && isNumber(tokens[0]);
    if (tokens.size() != 2 || (!numberFirst && !isNumber(tokens[1]))) return line;
    std::string& word = tokens[numberFirst ? 1 : 0];
    // A word with a byte that is no letter is passed over, whereas a line of the wrong form ends
    // the reading with its number.
    if (!lowerWord(pair, word)) continue;
    const int64_t level = std::stoll(tokens[numberFirst ? 0 : 1]);
    // emplace keeps the first level given for a word, and levels too large for int are lowered to
    // its maximum.
    levels.emplace(word, int(std::min<int64_t>(level, std::numeric_limits<int>::max())));
  }
  return 0;
}

}  // namespace kavri
