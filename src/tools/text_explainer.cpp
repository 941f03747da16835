/*
 * Runs the text analysis on each text, prints what it decided, then loads the picked dictionaries
 * and measures how many of the text's words they hold. The steps communicate through the global
 * vykState: explainText sets the mode and options before discovery and analysis, and coverageOf
 * passes the byte counts left by the analysis to the loader. This order must be kept, and texts
 * can only be handled one at a time.
 */
#include "tools/text_explainer.h"

#include "platform/file_system.h"
#include "text/text_analysis.h"
#include "text/dictionary_directory.h"
#include "text/vyk_state.h"
#include "tools/word_counts.h"

namespace kavri {
namespace {

struct Coverage {
  int64_t words = 0;  // occurrences of words of three letters or more
  int64_t found = 0;
};

// Loads the picked dictionaries as the transform would and looks up every word of the text.
Coverage coverageOf(FILE* text, const std::string& mainPath, const std::string& shortPath) {
  Coverage coverage;
  // The loader has already printed the reason; the zero counts make explainText report 0.0% of 0
  // words.
  if (!loadDictionaries(mainPath, shortPath, true, vykState.analysis.byteCounts)) return coverage;
  const WordDictionary& dict = vykState.dictionary;
  // For pairs 1 to 4 the text is cut with that pair's own letters; for 0 and 5 the letters of pair
  // 0 serve.
  const bool converted = dict.activePair >= 1 && dict.activePair <= 4;
  const CharsetPair& textPair = converted ? dict.pairs[dict.activePair] : dict.pairs[0];
  WordCounts counts;
  countTextWords(text, textPair, counts);
  for (const WordCounts::Entry& entry : counts.entries()) {
    if (entry.word.size() < 3) continue;
    std::string word = entry.word;
    if (converted) {
      for (char& byte : word) {
        // findWord expects pair 0's letters, so each letter is replaced by the one at the same
        // position there: position 7 of the active pair becomes position 7 of pair 0. Position 0
        // means the byte is not in the pair, and it stays as it is.
        const int position = textPair.lowerPosition[static_cast<uint8_t>(byte)];
        if (position) byte = static_cast<char>(dict.pairs[0].lowerLetter[position]);
      }
    }
    coverage.words += entry.count;
    // findWord returns -1 for an unknown word, and index 0 is never a word.
    if (findWord(reinterpret_cast<const uint8_t*>(word.data()), int(word.size())) > 0) coverage.found += entry.count;
  }
  releaseWordDictionary();
  return coverage;
}

void explainText(const std::string& name, FILE* text, FILE* out) {
  vykState.transformMode = TRANSFORM_MODE_3;
  vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
  discoverDictionaries();
  const TransformOptions options = analyzeText(text);
  releaseDictionarySample();
  const TextAnalysisResult& analysis = vykState.analysis;
  const std::vector<std::string>& names = vykState.sample.names;

  std::fprintf(out, "%s: ", name.c_str());
  if (options == 0) {
    std::fprintf(out, "not text\n");
  } else {
    const bool dictionaries = options & OPTION_USE_DICTIONARY;
    // A dictionary the analysis picked still shows as none when the options do not use
    // dictionaries, since it would not be loaded.
    auto chosen = [&](int position) { return position < 0 || !dictionaries ? "none" : names[size_t(position)].c_str(); };
    std::fprintf(out, "%s; main %s, short %s\n", (options & OPTION_PURE_TEXT) ? "text" : "binary with text",
                 chosen(analysis.mainDictionary), chosen(analysis.shortDictionary));
  }
  std::fprintf(out, "  sample words found:");
  for (size_t i = 0; i < names.size(); ++i) std::fprintf(out, " %s %d", names[i].c_str(), analysis.hits[i]);
  std::fprintf(out, names.empty() ? " no dictionary beside it\n" : "\n");
  if (!(options & OPTION_USE_DICTIONARY)) return;

  const std::string mainPath = analysis.mainDictionary < 0 ? "" : dictionaryPath(names[size_t(analysis.mainDictionary)]);
  const std::string shortPath =
      analysis.shortDictionary < 0 ? "" : dictionaryPath(names[size_t(analysis.shortDictionary)]);
  const Coverage coverage = coverageOf(text, mainPath, shortPath);
  std::rewind(text);
  // A text without words of three letters would otherwise divide by zero.
  const double share = coverage.words ? 100.0 * double(coverage.found) / double(coverage.words) : 0.0;
  std::fprintf(out, "  the chosen lists hold %.1f%% of its %lld words of three letters or more\n", share,
               static_cast<long long>(coverage.words));
}

}  // namespace

int explainTexts(const std::vector<std::string>& texts, FILE* out) {
  int status = 0;
  for (const std::string& name : texts) {
    // A directory opens and reads as empty, which the analysis would call text; a pipe cannot
    // be rewound for the second pass.
    if (isSpecialFile(name)) {
      std::fprintf(stderr, "kavri-dict: %s is not a regular file\n", name.c_str());
      // A text that cannot be read does not stop the run; the others are still explained, and the
      // status stays 1.
      status = 1;
      continue;
    }
    FILE* text = std::fopen(name.c_str(), "rb");
    if (!text) {
      std::perror(name.c_str());
      status = 1;
      continue;
    }
    explainText(name, text, out);
    std::fclose(text);
  }
  return status;
}

}  // namespace kavri
