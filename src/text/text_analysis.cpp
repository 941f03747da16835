/*
 * Samples a file and decides which text transform options are worth keeping for it. analyzeText
 * runs scanSample over one or five pieces, which gathers byte, line and punctuation counts in a
 * single Statistics and passes finished words to lookUpWord. The totals then pick the dictionaries
 * and, for the most part, switch off options already set in vykState. The dictionary sample and
 * its hash index must be in place beforehand, or no word scores a hit.
 */
#include "text/text_analysis.h"

#include <cstring>

#include "common/ascii.h"
#include "platform/unlocked_io.h"
#include "text/dictionary_directory.h"
#include "text/vyk_state.h"

namespace kavri {
namespace {

constexpr long MULTI_SAMPLE_SIZE = 61440;  // files from this size on are sampled in five pieces
constexpr long SAMPLE_LENGTH = 10240;
constexpr int SAMPLE_COUNT = 5;
constexpr int MAX_WORD_BUFFER = 1023;
constexpr int DISTANCE_LIMIT = 1024;


struct Statistics {
  int hits[MAX_DICTIONARIES] = {};
  int totalHits = 0;
  int binary = 0;
  int joinedBreaks = 0;
  int otherBreaks = 0;
  int indentedLines = 0;
  int punctuationAfterLetter = 0;
  int punctuationAfterOther = 0;
  // Last position of each byte value, skipping a byte equal to the folded one before it, so a run
  // of spaces is noted once.
  int64_t lastPosition[256] = {};
  int histogram[DISTANCE_LIMIT] = {};
  int bestDistance = 0;
  uint8_t word[MAX_WORD_BUFFER];
  int wordLength = 0;
};

// Capitals to lower case, ASCII and those of pair 0, with the tables as discovery and the last
// load left them.
int fold(int c) {
  if (isAsciiUpper(c)) return toAsciiLower(c);
  // EOF must leave here, before it could index the tables at -1.
  if (c < 0) return c;
  const CharsetPair& base = vykState.dictionary.pairs[0];
  int position = base.upperPosition[c];
  return position ? base.lowerLetter[position] : c;
}

void lookUpWord(Statistics& stats) {
  const DictionarySample& sample = vykState.sample;
  const BookedVector<int32_t>& hashIndex = vykState.dictionary.hashIndex;
  const int length = stats.wordLength;
  // Cleared before the early returns, so the next word starts at the front of the buffer even when
  // there is nothing to look up.
  stats.wordLength = 0;
  if (!sample.allocated() || hashIndex.empty()) return;
  const uint32_t hash = wordHash(stats.word, length);
  static constexpr uint32_t stride[3] = {0, 37, 1369};
  // Up to three slots are probed, spaced by word length: for length 5 the offsets are 0, 185 and
  // 6845. An unused slot ends the search, while a number beyond the sample only moves it on.
  for (uint32_t step : stride) {
    int32_t slot = hashIndex[(hash + step * static_cast<uint32_t>(length)) & WORD_HASH_MASK];
    if (slot <= 0) return;
    if (slot >= sample.wordCounter) continue;
    if (static_cast<int>(sample.slotLength[slot]) == length &&
        std::memcmp(sample.slotWord(slot), stats.word, static_cast<size_t>(length)) == 0) {
      // Slots are grouped in equal blocks per dictionary, so the division gives the dictionary's
      // position in names.
      ++stats.hits[slot / SAMPLE_SLOTS_PER_DICTIONARY];
      ++stats.totalHits;
      return;
    }
  }
}

// One sample: budget bytes from start. f (the folded previous byte) and all counters carry over.
void scanSample(FILE* input, long start, long budget, int& f, Statistics& stats) {
  const bool* seen = vykState.sample.seen;
  uint32_t* byteCounts = vykState.analysis.byteCounts;
  std::fseek(input, start, SEEK_SET);
  int64_t pos = start + 1;
  auto next = [&] {
    ++pos;
    return getcUnlocked(input);
  };
  int c = getcUnlocked(input);
  while (budget > 0 && c != EOF) {
    // Counts turns of the loop, not bytes: a turn on a line break reads two to four bytes, so a
    // sample can run past its nominal length.
    --budget;
    ++byteCounts[c];
    if (c != f) {
      int64_t distance = pos - stats.lastPosition[c];
      stats.lastPosition[c] = pos;
      // A sample that runs into the next one meets positions it has already seen.
      if (distance >= 0 && distance < DISTANCE_LIMIT) {
        int& counter = stats.histogram[distance];
        ++counter;
        if (counter > stats.histogram[stats.bestDistance]) stats.bestDistance = static_cast<int>(distance);
      }
    }
    if ((c < 32 && c != 9 && c != 10 && c != 13) || c >= 128) ++stats.binary;

    if (seen[c] || isAsciiLetter(c)) {
      f = fold(c);
      stats.word[stats.wordLength++] = static_cast<uint8_t>(f);
      // A run of 1023 letters is looked up as it stands and the buffer restarts, which keeps the
      // next write in bounds.
      if (stats.wordLength == MAX_WORD_BUFFER) lookUpWord(stats);
      c = next();
      continue;
    }

    lookUpWord(stats);
    if (c == '\r') c = next();
    if (c == '\n') {
      int x = next();
      if (x == ' ') {
        x = next();
        if (x != ' ') ++stats.indentedLines;
      }
      // f still holds the last byte before the break, also for CR LF. Because both sides are
      // folded, "end" followed by "Next" counts as joined, but "end." does not.
      if (isAsciiLower(fold(f)) && isAsciiLower(fold(x))) {
        ++stats.joinedBreaks;
      } else {
        ++stats.otherBreaks;
      }
      f = '\n';
    } else {
      if (c > 32) {
        if (isAsciiLetter(f)) {
          ++stats.punctuationAfterLetter;
        } else {
          ++stats.punctuationAfterOther;
        }
      }
      f = c;
    }
    c = next();
  }
}

// Position in names of the dictionary of the given kind with the most hits (the earliest on a
// tie), or -1 when none has any.
int chooseDictionary(const Statistics& stats, bool shortKind) {
  const std::vector<std::string>& names = vykState.sample.names;
  int best = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (isShortDictionaryName(names[i]) != shortKind || stats.hits[i] <= 0) continue;
    if (best < 0 || stats.hits[i] > stats.hits[best]) best = static_cast<int>(i);
  }
  return best;
}

}  // namespace

TransformOptions analyzeText(FILE* input) {
  TextAnalysisResult& result = vykState.analysis;
  std::memset(result.byteCounts, 0, sizeof result.byteCounts);
  Statistics stats;

  std::fseek(input, 0, SEEK_END);
  const long size = std::ftell(input);
  int samples = 1;
  long sampleLength = size;
  if (size >= MULTI_SAMPLE_SIZE) {
    samples = SAMPLE_COUNT;
    sampleLength = SAMPLE_LENGTH;
  }
  // For 1010240 bytes the stride is 200000: the pieces start at 200000 up to 1000000 and the last
  // one ends with the file. The first stride bytes are not sampled.
  const long stride = (size - SAMPLE_LENGTH) / SAMPLE_COUNT;
  const long L = sampleLength * samples;

  int f = 0;
  for (int g = 1; g <= samples; ++g) {
    long start = samples == 1 ? 0 : g * stride;
    scanSample(input, start, sampleLength, f, stats);
  }
  std::fseek(input, 0, SEEK_SET);
  std::memcpy(result.hits, stats.hits, sizeof result.hits);

  // Dictionary choice: shares of one kind have the same denominator, so the most hits win.
  const std::vector<std::string>& names = vykState.sample.names;
  int shortHits = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (isShortDictionaryName(names[i])) shortHits += stats.hits[i];
  }
  const int mainHits = stats.totalHits - shortHits;
  result.mainDictionary = result.shortDictionary = -1;
  // A file read whole needs just 18 hits; five pieces give L = 51200 and need more than 204.
  if ((samples == 1 && stats.totalHits >= 18) || stats.totalHits > L / 250) {
    result.mainDictionary = chooseDictionary(stats, false);
    // The short dictionary is left out once main hits reach five times the short ones: 100 against
    // 20 drops it, 99 keeps it.
    if (mainHits < 5 * shortHits) result.shortDictionary = chooseDictionary(stats, true);
  }
  result.mainLanguageLength = result.mainDictionary < 0 ? 0 : int(names[result.mainDictionary].size()) - 8;
  result.shortLanguageLength = result.shortDictionary < 0 ? 0 : int(names[result.shortDictionary].size()) - 14;

  TransformOptions o = vykState.transformOptions;
  // This bar is higher than the one for choosing: at L = 51200, 300 hits choose a dictionary but
  // still switch its use off, since 341 are needed.
  if ((result.mainLanguageLength <= 0 && result.shortLanguageLength <= 0) || stats.totalHits < L / 150) {
    o &= ~OPTION_USE_DICTIONARY;
  }
  // Runs after the dictionary decision because both options depend on it.
  if (!(o & OPTION_USE_DICTIONARY)) o &= ~(OPTION_CAPITAL_CONVERSION | OPTION_WORD_SURROROUNDING_MODELING);
  if (stats.binary > L / 15) o &= ~(OPTION_PURE_TEXT | OPTION_WORD_SURROROUNDING_MODELING);
  // Kept only with at least three marks after a letter for every two after something else: 300
  // against 200 passes.
  if (2 * stats.punctuationAfterLetter < 3 * stats.punctuationAfterOther) o &= ~OPTION_WORD_SURROROUNDING_MODELING;
  if (o & OPTION_EOL_CODING) {
    const int J = stats.joinedBreaks;
    if (J < 256 || J > 5120) {
      o &= ~OPTION_EOL_CODING;
    } else {
      // The lower bound on J also rules out division by zero. R is a whole number, so 1023 other
      // breaks to 256 joined give 3 and keep the option, while 1024 give 4 and drop it unless many
      // lines are indented.
      const int R = stats.otherBreaks / J;
      if (J > 256 && J < 5120 && R <= 5 && stats.indentedLines > 1000) {
        o |= OPTION_LINE_START_SPACE;
      } else if (R > 3) {
        o &= ~OPTION_EOL_CODING;
      }
    }
  }
  // A binary file with a fixed record length.
  if (int64_t(stats.bestDistance) * stats.histogram[stats.bestDistance] > 65536 && !(o & OPTION_PURE_TEXT)) {
    // Distance 80 seen 820 times gives 65600 and gets here. Pure text is already off at this
    // point, so the next test sets the options to 0.
    o &= ~OPTION_USE_DICTIONARY;
  }
  if (!(o & (OPTION_USE_DICTIONARY | OPTION_PURE_TEXT))) o = 0;
  vykState.transformOptions = o;
  return o;
}

}  // namespace kavri
