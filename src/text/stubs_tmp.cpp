/*
 * Answers dictionary, codeword and text analysis calls with empty bodies or fixed results: lookups
 * find no word, dictionary files do not open and loads report failure. Nothing here reads its
 * arguments or changes vykState, so the calls may come in any order.
 */
#include "filter/text_analysis.h"
#include "text/codewords.h"
#include "text/dictionary_directory.h"
#include "text/vyk_state.h"

namespace kavri {

void Codewords::clear() {}
int Codewords::codewordClass(int) const { return 0; }
void computeCodewordLayout(Codewords&, TransformOptions, const CharsetPair&, int64_t) {}
int encodeIndex(const Codewords&, int, uint8_t[4]) { return 0; }
int64_t decodeIndex(const Codewords&, const uint8_t*, int) { return 0; }
// The static is built on the first call and outlives it, so the returned reference stays valid;
// setDictionaryDirectory does not alter it.
const std::string& dictionaryDirectory() { static std::string d; return d; }
void setDictionaryDirectory(const std::string&) {}
bool isShortDictionaryName(std::string_view) { return false; }
std::string_view languagePartOf(std::string_view) { return {}; }
bool isSafeDictionaryFileName(std::string_view) { return false; }
std::string mainDictionaryPath(std::string_view) { return {}; }
std::string shortDictionaryPath(std::string_view) { return {}; }
FILE* openDictionaryFile(const std::string&) { return nullptr; }
uint32_t wordHash(const uint8_t*, int) { return 0; }
void WordDictionary::clearHashIndex() {}
void WordDictionary::releaseWords() {}
bool loadDictionaries(const char*, const char*, bool, const uint32_t*) { return false; }
int findWord(const uint8_t*, int) { return -1; }
void releaseWordDictionary() {}
void discoverDictionaries() {}
void releaseDictionarySample() {}
// The result 0 means "not text"; input is neither read nor moved.
TransformOptions analyzeText(FILE*) { return 0; }
void detectTextType(const char*) {}

}  // namespace kavri
