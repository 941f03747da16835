#include "tools/dictionary_builder.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "text/codewords.h"
#include "text/transform_options.h"
#include "tools/dictionary_writer.h"
#include "tools/word_counts.h"
#include "tools/word_selection.h"

namespace kavri {
namespace {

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
    "                         letters in the same order; all pairs are empty by default\n";

struct Arguments {
  bool frequencyList = false;
  SelectionRules rules;
  std::optional<int64_t> minCount;
  std::string after;
  CharsetLines charsets;
  std::string output;
  std::vector<std::string> inputs;
};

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
  auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
        if (number <= 0) return arg + " needs a number above 0";
        parsed.rules.maxWords = static_cast<size_t>(number);
        if (arg == "--short") parsed.rules.shortDictionary = true;
      }
    } else if (arg == "--after") {
      const std::string* file = value();
      if (!file) return "--after needs a file";
      parsed.after = *file;
    } else if (arg == "--charset") {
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
  if (args.size() - i < 2) return "an output and at least one input are needed";
  parsed.output = args[i++];
  parsed.inputs.assign(args.begin() + static_cast<long>(i), args.end());
  if (parsed.rules.shortDictionary && !parsed.after.empty()) return "--after is for a main dictionary, not with --short";
  return charsetLinesProblem(parsed.charsets);
}

FILE* openInput(const std::string& name) { return name == "-" ? stdin : std::fopen(name.c_str(), "rb"); }

void closeInput(FILE* file) {
  if (file != stdin) std::fclose(file);
}

}  // namespace

int runDictionaryBuilder(const std::vector<std::string>& args) {
  Arguments parsed;
  if (args.empty() || args[0] == "--help") {
    std::fputs(USAGE, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string problem = parseArguments(args, parsed);
  if (!problem.empty()) {
    std::fprintf(stderr, "kavri-dict: %s\n%s", problem.c_str(), USAGE);
    return 2;
  }
  parsed.rules.minCount = parsed.minCount.value_or(parsed.frequencyList ? 1 : 2);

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
    const bool failed = std::ferror(input);
    closeInput(input);
    if (failed) {
      std::fprintf(stderr, "kavri-dict: cannot read %s\n", name.c_str());
      return 1;
    }
  }

  if (!parsed.after.empty()) {
    FILE* file = std::fopen(parsed.after.c_str(), "rb");
    if (!file) {
      std::perror(parsed.after.c_str());
      return 1;
    }
    parsed.rules.loadedBefore = readDictionaryFileWords(file);
    std::fclose(file);
  }

  // The classes the loader will size for this file. W, the word count written, only matters
  // when the charset leaves some byte range nearly empty: then the selection runs again with
  // the classes of the count it came to, and a list alone never outgrows its capacity.
  int64_t assumedWords = parsed.rules.maxWords ? int64_t(parsed.rules.maxWords) : int64_t(counts.size());
  std::vector<std::string> words;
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
  for (;;) {
    Codewords written;
    computeCodewordLayout(written, MODE3_TRANSFORM_OPTIONS, basePair, int64_t(words.size()));
    if (int64_t(words.size()) < written.layout.capacity) break;
    words.resize(written.layout.capacity > 0 ? size_t(written.layout.capacity - 1) : 0);
  }

  if (!writeDictionaryFile(parsed.output, words, parsed.charsets)) {
    std::perror(parsed.output.c_str());
    return 1;
  }
  std::printf("%s: %zu words from %zu distinct", parsed.output.c_str(), words.size(), counts.size());
  if (skipped) std::printf(", %lld list lines skipped", static_cast<long long>(skipped));
  std::printf("\n");
  return 0;
}

}  // namespace kavri
