/*
 * Writes a dictionary file from a word list and its charset lines, checks such lines, and reads
 * the words back out of a finished file. Writing does not check the lines itself, so
 * charsetLinesProblem has to be called first.
 */
#include "tools/dictionary_writer.h"

#include <cerrno>

#include "platform/file_system.h"
#include "text/dictionary_reader.h"

namespace kavri {

CharsetPair CharsetLines::basePair() const {
  CharsetPair pair;
  // char may be signed; without the cast a letter above 0x7F could be passed on as a negative
  // value.
  for (char letter : upper(0)) pair.appendUpper(static_cast<uint8_t>(letter));
  for (char letter : lower(0)) pair.appendLower(static_cast<uint8_t>(letter));
  return pair;
}

std::string charsetLinesProblem(const CharsetLines& charsets) {
  for (int line = 0; line < CHARSET_LINES; ++line) {
    const std::string& letters = charsets.lines[line];
    const std::string where = "charset line " + std::to_string(line + 2);
    if (letters.size() > 255) return where + " holds more than 255 letters";
    for (char letter : letters) {
      if (static_cast<uint8_t>(letter) <= 0x20) return where + " holds a byte of 0x20 or less";
    }
  }
  for (int pair = 0; pair < CHARSET_PAIRS; ++pair) {
    const size_t length = charsets.upper(pair).size();
    if (charsets.lower(pair).size() != length) {
      return "charset pair " + std::to_string(pair) + ": the upper and the lower line differ in length";
    }
    if (pair > 0 && length > 0 && length != charsets.upper(0).size()) {
      return "charset pair " + std::to_string(pair) + " differs in length from pair 0";
    }
  }
  return {};
}

bool writeDictionaryFile(const std::string& path, const std::vector<std::string>& words, const CharsetLines& charsets) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "%zu\n", words.size());
  for (const std::string& line : charsets.lines) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
  }
  for (const std::string& word : words) {
    std::fwrite(word.data(), 1, word.size(), file);
    std::fputc('\n', file);
  }
  const bool written = !std::ferror(file);
  // Both tests are needed: ferror tells of earlier writes, while buffered data is written out only
  // by fclose, so a full disk may first show there.
  if (std::fclose(file) == 0 && written) return true;
  // A cut-off list still loads, with other words, so it must not stay; a device is left alone.
  const int error = errno;
  if (!isSpecialFile(path)) std::remove(path.c_str());
  errno = error;
  return false;
}

std::vector<std::string> readDictionaryFileWords(FILE* file) {
  std::vector<std::string> words;
  std::string token;
  skipDictionaryLine(file);
  for (int line = 0; line < CHARSET_LINES; ++line) readDictionaryToken(file, token);
  while (readDictionaryToken(file, token)) {
    if (!token.empty()) words.push_back(token);
  }
  return words;
}

}  // namespace kavri
