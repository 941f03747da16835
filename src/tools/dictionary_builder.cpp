/*
 * Builds a dictionary file from texts or word lists, or with --explain passes the texts on to
 * explainTexts. The options are parsed into one Arguments, all inputs are counted into a single
 * WordCounts folded with the letters of pair 0, and the files named by options then complete the
 * selection rules. Selecting words needs a codeword layout, but the layout depends on how many
 * words are written, so selection is repeated until the two agree or a pass limit is reached. The
 * output is opened last, so a bad option or an unreadable input leaves an existing dictionary
 * untouched.
 */
#include "tools/dictionary_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/file_system.h"
#include "text/codewords.h"
#include "text/dictionary_directory.h"
#include "text/dictionary_sample.h"
#include "text/transform_options.h"
#include "tools/dictionary_writer.h"
#include "tools/text_explainer.h"
#include "tools/word_counts.h"
#include "tools/word_selection.h"

namespace kavri {
namespace {

// Printed by fputs or as a %s argument, never as a format string, so a percent sign in this text
// needs no doubling.
constexpr const char* USAGE =
    "usage: kavri-dict [options] OUTPUT INPUT...\n"
    "Writes the dictionary OUTPUT from the words of the INPUT texts (\"-\" is standard input).\n"
    "  --frequency-list       the inputs are word lists, one word a line, most frequent first,\n"
    "                         each optionally with its count (\"word 120\" or \"120 word\")\n"
    "  --short N              a short dictionary: the N most frequent words\n"
    "  --words N              at most N words (default: every word that saves bytes)\n"
    "  --min-count N          leave out words seen fewer than N times\n"
    "                         (default 2 for texts, 1 for frequency lists)\n"
    "  --after FILE           the short dictionary loaded before this one: codewords are counted\n"
    "                         after its words, and its sample words stay out of this one's\n"
    "  --charset M UPPER LOWER  the letters of charset pair M (0 to 5), capitals and small\n"
    "                         letters in the same order; all pairs are empty by default\n"
    "  --keep-all             keep every word the loader takes, also those whose codeword saves nothing\n"
    "  --order ORDER          frequency (default): most frequent first; reversed: each codeword\n"
    "                         length keeps its words, ordered by --levels, then by their spelling\n"
    "                         read backwards\n"
    "  --levels FILE          for --order reversed: lines \"word level\", lower levels are more\n"
    "                         common and come first\n"
    "  --sample FILE          a word list, best first: the first 150 lines (the words the text\n"
    "                         analysis samples) are its words that no other sample holds\n"
    "  --apart FILE           a further dictionary beside this one whose sample this one's must not meet\n"
    "\n"
    "usage: kavri-dict --explain [--dictionaries DIR] TEXT...\n"
    "Tells for each text which dictionaries the text analysis picks (from DIR, by default the\n"
    "dictionaries beside kavri-dict), the sample words it found, and how much of the text they cover.\n";

struct Arguments {
  bool frequencyList = false;
  // Completed in steps: parseArguments sets the limits and flags, runDictionaryBuilder the minimum
  // count, and readRuleFiles the words and levels that come from files.
  SelectionRules rules;
  // Stays unset without --min-count, because the default depends on --frequency-list, which may
  // come later on the command line.
  std::optional<int64_t> minCount;
  std::string after;
  std::vector<std::string> apart;
  std::string levels;
  std::string sample;
  CharsetLines charsets;
  std::string output;
  std::vector<std::string> inputs;
};

// Takes decimal digits only, so a sign, a space or an empty text is refused and value keeps what
// it held. The limit of 18 digits keeps every result below 10^18, which fits in int64_t, so
// strtoll cannot overflow.
bool parseCount(const std::string& text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

// Fills arguments; an empty string on success, else what is wrong.
std::string parseArguments(const std::vector<std::string>& args, Arguments& parsed) {
  size_t i = 0;
  // Moves i onto the option's argument and returns it, or returns null without moving when the
  // option is the last argument. Whatever follows is taken as the value, even text that begins
  // with two dashes.
  auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first argument that is not an option ends the options, so everything after the output
    // name is an input, and a single "-" gets through as a name.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) break;
    int64_t number = 0;
    if (arg == "--frequency-list") {
      parsed.frequencyList = true;
    } else if (arg == "--short" || arg == "--words" || arg == "--min-count") {
      const std::string* text = value();
      if (!text || !parseCount(*text, number)) return arg + " needs a number";
      if (arg == "--min-count") {
        parsed.minCount = number;
      } else {
        // --min-count 0 is accepted, but a word limit of 0 is not, since runDictionaryBuilder
        // reads maxWords 0 as no limit. --short and --words set the same limit, so the later one
        // wins.
        if (number <= 0) return arg + " needs a number above 0";
        parsed.rules.maxWords = static_cast<size_t>(number);
        if (arg == "--short") parsed.rules.shortDictionary = true;
      }
    } else if (arg == "--after" || arg == "--apart" || arg == "--levels" || arg == "--sample") {
      const std::string* file = value();
      if (!file) return arg + " needs a file";
      if (arg == "--after") parsed.after = *file;
      if (arg == "--apart") parsed.apart.push_back(*file);
      if (arg == "--levels") parsed.levels = *file;
      if (arg == "--sample") parsed.sample = *file;
    } else if (arg == "--keep-all") {
      parsed.rules.keepAll = true;
    } else if (arg == "--order") {
      const std::string* order = value();
      if (order && *order == "frequency") {
        parsed.rules.order = WordOrder::Frequency;
      } else if (order && *order == "reversed") {
        parsed.rules.order = WordOrder::ReversedWithinCodeLength;
      } else {
        return "--order needs frequency or reversed";
      }
    } else if (arg == "--charset") {
      // The pair number and the two lines sit at i + 1 to i + 3: with --charset at index 0 there
      // must be at least 4 arguments. i then advances by 3 and the loop's own step reaches the
      // next option.
      if (i + 3 >= args.size()) return "--charset needs a pair number and two lines";
      const std::string& pair = args[i + 1];
      if (pair.size() != 1 || pair[0] < '0' || pair[0] > '5') return "--charset needs a pair number from 0 to 5";
      parsed.charsets.upper(pair[0] - '0') = args[i + 2];
      parsed.charsets.lower(pair[0] - '0') = args[i + 3];
      i += 3;
    } else {
      return "unknown option " + arg;
    }
  }
  // i never passes args.size(), because each option checks that its values exist before stepping
  // over them, so this unsigned difference cannot wrap.
  if (args.size() - i < 2) return "an output and at least one input are needed";
  parsed.output = args[i++];
  parsed.inputs.assign(args.begin() + static_cast<long>(i), args.end());
  // Checked after the loop, so that the outcome does not depend on the order in which the options
  // were given.
  if (parsed.rules.shortDictionary &&
      (!parsed.after.empty() || parsed.rules.keepAll || parsed.rules.order != WordOrder::Frequency)) {
    return "--after, --keep-all and --order are for a main dictionary, not with --short";
  }
  // Levels only group words under the reversed order; without it they would be read and ignored.
  if (!parsed.levels.empty() && parsed.rules.order != WordOrder::ReversedWithinCodeLength) {
    return "--levels needs --order reversed";
  }
  // The charset lines can only be judged once all pairs are known, as the other pairs are compared
  // with pair 0. Its empty string for sound lines is also the success value here.
  return charsetLinesProblem(parsed.charsets);
}

FILE* openInput(const std::string& name) { return name == "-" ? stdin : std::fopen(name.c_str(), "rb"); }

// Standard input was not opened by openInput, so it stays open.
void closeInput(FILE* file) {
  if (file != stdin) std::fclose(file);
}

// The words of a dictionary file; false (reported) when it cannot be read.
bool readDictionaryWords(const std::string& name, std::vector<std::string>& words) {
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) {
    std::perror(name.c_str());
    return false;
  }
  words = readDictionaryFileWords(file);
  // A directory opens but fails to read; taking it as an empty list would build silently wrong.
  const bool failed = std::ferror(file);
  // The error flag has to be fetched before this call, since the stream must not be used after
  // fclose.
  std::fclose(file);
  if (failed) std::fprintf(stderr, "kavri-dict: cannot read %s\n", name.c_str());
  return !failed;
}

// The entries of a word list (see readFrequencyList); false (reported) when it cannot be read.
bool readWordList(const std::string& name, const CharsetPair& pair, WordCounts& list) {
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) {
    std::perror(name.c_str());
    return false;
  }
  // The number of skipped lines is dropped here; only the lists given as inputs have theirs
  // reported.
  readFrequencyList(file, pair, list);
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) std::fprintf(stderr, "kavri-dict: cannot read %s\n", name.c_str());
  return !failed;
}

// Reads the files the options name into rules; false (reported) when one cannot be read.
bool readRuleFiles(Arguments& parsed, const CharsetPair& basePair) {
  SelectionRules& rules = parsed.rules;
  // All words of the earlier dictionary are kept, because codewords are counted after every one of
  // them, not just after its sample.
  if (!parsed.after.empty() && !readDictionaryWords(parsed.after, rules.loadedBefore)) return false;
  for (const std::string& name : parsed.apart) {
    std::vector<std::string> words;
    if (!readDictionaryWords(name, words)) return false;
    // Only the words the text analysis samples must not meet, so the rest of a further dictionary
    // is cut off and may reappear in this one's sample.
    if (words.size() > size_t(SAMPLE_WORDS_PER_DICTIONARY)) words.resize(SAMPLE_WORDS_PER_DICTIONARY);
    rules.otherSamples.insert(rules.otherSamples.end(), words.begin(), words.end());
  }
  if (!parsed.levels.empty()) {
    FILE* file = std::fopen(parsed.levels.c_str(), "rb");
    if (!file) {
      std::perror(parsed.levels.c_str());
      return false;
    }
    const int64_t badLine = readWordLevels(file, basePair, rules.levels);
    const bool failed = std::ferror(file);
    std::fclose(file);
    // Tested before badLine: a read error can cut a line short and make it look malformed, and the
    // message should then name the read failure.
    if (failed) {
      std::fprintf(stderr, "kavri-dict: cannot read %s\n", parsed.levels.c_str());
      return false;
    }
    if (badLine) {
      std::fprintf(stderr, "kavri-dict: %s:%lld: not \"word level\"\n", parsed.levels.c_str(),
                   static_cast<long long>(badLine));
      return false;
    }
  }
  if (!parsed.sample.empty()) {
    WordCounts sample;
    if (!readWordList(parsed.sample, basePair, sample)) return false;
    // Only the words are passed on; their counts play no part in the sample.
    for (const WordCounts::Entry& entry : sample.entries()) rules.sampleWords.push_back(entry.word);
  }
  return true;
}

}  // namespace

int runDictionaryBuilder(const std::vector<std::string>& args) {
  Arguments parsed;
  // --help and --explain are recognised only as the first argument; among later options
  // parseArguments reports them as unknown. A call without arguments is an error, so its usage
  // text goes to standard error with status 2.
  if (args.empty() || args[0] == "--help") {
    std::fputs(USAGE, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--explain") {
    std::vector<std::string> texts(args.begin() + 1, args.end());
    if (!texts.empty() && texts[0] == "--dictionaries") {
      if (texts.size() < 2 || texts[1].empty()) {
        std::fprintf(stderr, "kavri-dict: --dictionaries needs a directory\n%s", USAGE);
        return 2;
      }
      // A mistyped folder would otherwise read as "no dictionary" for every text.
      if (!isDirectory(texts[1])) {
        std::fprintf(stderr, "kavri-dict: %s is not a directory\n", texts[1].c_str());
        return 1;
      }
      // Must happen before explainTexts, which works with the dictionaries of this directory. The
      // option and its value are then removed, so that only text names remain.
      setDictionaryDirectory(texts[1]);
      texts.erase(texts.begin(), texts.begin() + 2);
    }
    if (texts.empty()) {
      std::fprintf(stderr, "kavri-dict: --explain needs at least one text\n%s", USAGE);
      return 2;
    }
    return explainTexts(texts, stdout);
  }
  const std::string problem = parseArguments(args, parsed);
  if (!problem.empty()) {
    std::fprintf(stderr, "kavri-dict: %s\n%s", problem.c_str(), USAGE);
    return 2;
  }
  // value_or tests whether a value was given, not whether it is zero, so an explicit --min-count 0
  // is kept.
  parsed.rules.minCount = parsed.minCount.value_or(parsed.frequencyList ? 1 : 2);

  // The same pair folds the inputs, the levels and the sample list, so that a word has one
  // spelling in all of them and lookups between them match.
  const CharsetPair basePair = parsed.charsets.basePair();
  WordCounts counts;
  int64_t skipped = 0;
  for (const std::string& name : parsed.inputs) {
    FILE* input = openInput(name);
    if (!input) {
      std::perror(name.c_str());
      return 1;
    }
    if (parsed.frequencyList) {
      skipped += readFrequencyList(input, basePair, counts);
    } else {
      countTextWords(input, basePair, counts);
    }
    // A read error ends the counting just as the end of the file does; without this test a
    // dictionary would be built from part of the input.
    const bool failed = std::ferror(input);
    closeInput(input);
    if (failed) {
      std::fprintf(stderr, "kavri-dict: cannot read %s\n", name.c_str());
      return 1;
    }
  }

  if (!readRuleFiles(parsed, basePair)) return 1;

  // The classes the loader will size for this file. W, the word count written, only matters
  // when the charset leaves some byte range nearly empty: then the selection runs again with
  // the classes of the count it came to, and a list alone never outgrows its capacity.
  int64_t assumedWords = parsed.rules.maxWords ? int64_t(parsed.rules.maxWords) : int64_t(counts.size());
  std::vector<std::string> words;
  // For example, 50000 distinct words without a limit start with a layout for 50000. If 30000 are
  // selected and a layout for 30000 has the same capacity, the selection stands; otherwise the
  // next pass selects with the layout for 30000. The pass limit ends the loop when the count keeps
  // changing, and the last selection is then used.
  for (int pass = 0; pass < 8; ++pass) {
    Codewords codewords;
    computeCodewordLayout(codewords, MODE3_TRANSFORM_OPTIONS, basePair, assumedWords);
    words = selectWords(counts, codewords, parsed.rules);
    if (int64_t(words.size()) == assumedWords) break;
    Codewords written;
    computeCodewordLayout(written, MODE3_TRANSFORM_OPTIONS, basePair, int64_t(words.size()));
    assumedWords = int64_t(words.size());
    if (written.layout.capacity == codewords.layout.capacity) break;
  }
  // Word indices start at 1, so a capacity of 1000 has room for 999 words. A list of 1200 would be
  // cut to its first 999, and the layout is computed again because the smaller count may change
  // the capacity.
  for (;;) {
    Codewords written;
    computeCodewordLayout(written, MODE3_TRANSFORM_OPTIONS, basePair, int64_t(words.size()));
    if (int64_t(words.size()) < written.layout.capacity) break;
    words.resize(written.layout.capacity > 0 ? size_t(written.layout.capacity - 1) : 0);
  }

  if (!writeDictionaryFile(parsed.output, words, parsed.charsets)) {
    // Relies on writeDictionaryFile keeping the errno of the failed write through its cleanup.
    std::perror(parsed.output.c_str());
    return 1;
  }
  std::printf("%s: %zu words from %zu distinct", parsed.output.c_str(), words.size(), counts.size());
  if (skipped) std::printf(", %lld list lines skipped", static_cast<long long>(skipped));
  std::printf("\n");
  return 0;
}

}  // namespace kavri
