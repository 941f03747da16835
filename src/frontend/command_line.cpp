/*
 * Turns the argument vector into an Options value or one error message, and holds the usage text.
 * Parser::parse hands leading arguments that begin with '-' to option(), which passes digits, long
 * options and mode changes to their own methods; the first other argument is the archive and the
 * rest are names. The methods share index_, options_ and error_: a refusal sets error_ and returns
 * false, which ends the parse at the first bad option.
 */
#include "frontend/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontend/version.h"

namespace kavri {

namespace {

// The legacy form: a byte that would not show in a message reads as a space.
char shownCharacter(char c) {
  // Where char is signed, bytes from 128 up would be negative, so the range is tested on the
  // unsigned value.
  unsigned char u = static_cast<unsigned char>(c);
  return u < 32 || u >= 128 ? ' ' : c;
}

std::string badOption(const std::string& argument) { return "Bad option " + argument; }

// A thread count is a plain decimal number from 1 up; anything else is refused, not guessed.
bool parseThreads(const std::string& text, int* threads) {
  // Four digits at most keep atoi within int: the largest value is 9999. Leading zeros count
  // towards the length, so "0016" is 16 but "00016" is refused.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int value = std::atoi(text.c_str());
  // Catches "0" and "0000". *threads is written only after every test, so a refused text leaves
  // the earlier setting alone.
  if (value < 1) return false;
  *threads = value;
  return true;
}

// Serves a single parse: index_ starts past the program name and only moves forward, and options_
// gathers settings as they are met.
class Parser {
 public:
  Parser(int argc, char** argv) : argc_(argc), argv_(argv) {}
  ParsedCommandLine parse();

 private:
  // Handles argv[index_] (an option); false with error_ set when it is refused.
  bool option();
  bool longOption(const std::string& argument);
  bool digit(const std::string& argument);
  bool setMode(RunMode mode, const std::string& argument);
  // The value of an option letter: the rest of the argument, or the next argument.
  bool value(const std::string& argument, std::string* text);

  int argc_;
  char** argv_;
  int index_ = 1;
  Options options_;
  std::string error_;
  // The whole argument as typed, such as "-37", kept for the message about a second digit.
  std::string firstDigit_;
  // The spelling last used to choose the mode, "-l" or "--list", so that messages quote what was
  // typed.
  std::string modeOption_;
};

ParsedCommandLine Parser::parse() {
  for (; index_ < argc_; ++index_) {
    const char* argument = argv_[index_];
    // A lone "-" does not stop the loop; it goes to option() and is refused.
    if (argument[0] != '-') break;
    // Has to be tested before option(), which would refuse "--" as a bad option. The increment is
    // needed because break skips the loop's own, and "--" would otherwise become the archive name.
    if (std::strcmp(argument, "--") == 0) {
      ++index_;
      break;
    }
    if (!option()) return {options_, error_};
    // Help and version end the parse at once, so "-h -x" gives the help while "-x -h" is refused
    // for -x.
    if (options_.mode == RunMode::Help || options_.mode == RunMode::Version) return {options_, ""};
  }
  if (index_ < argc_) options_.archive = argv_[index_++];
  for (; index_ < argc_; ++index_) options_.names.push_back(argv_[index_]);
  // Can be checked only here, once the names are known. "-l a.kv b" gives "Option -l takes one
  // archive name, not b".
  if ((options_.mode == RunMode::List || options_.mode == RunMode::Test) && !options_.names.empty())
    return {options_, "Option " + modeOption_ + " takes one archive name, not " + options_.names.front()};
  return {options_, ""};
}

bool Parser::option() {
  std::string argument = argv_[index_];
  if (argument.size() > 2 && argument[1] == '-') return longOption(argument);
  char letter = argument.size() > 1 ? argument[1] : '\0';
  if (letter >= '0' && letter <= '9') return digit(argument);
  // Letters are not bundled: "-qt" leaves the switch through a break and is refused as a whole
  // instead of being read as -q and -t.
  bool single = argument.size() == 2;
  std::string text;
  switch (letter) {
    case 'h':
      if (!single) break;
      options_.mode = RunMode::Help;
      return true;
    case 'l':
      if (!single) break;
      return setMode(RunMode::List, argument);
    case 't':
      if (single) return setMode(RunMode::Test, argument);
      error_ = badOption(argument) + " (-t tests an archive and takes no number; the thread count is -T N)";
      return false;
    case 'q':
      if (!single) break;
      options_.quiet = true;
      return true;
    case 'T':
      // Both "-T4" and "-T 4" are accepted. When the value is missing, text stays empty and the
      // message drops its ", not" part.
      if (value(argument, &text) && parseThreads(text, &options_.threads)) return true;
      error_ = "Option -T needs a number of threads from 1 up" + (text.empty() ? "" : ", not " + text);
      return false;
    case 'C':
      // An empty directory is refused because an empty string in Options means that -C was not
      // given.
      if (value(argument, &text) && !text.empty()) {
        options_.directory = text;
        return true;
      }
      error_ = "Option -C needs a directory";
      return false;
  }
  // Covers a lone "-" as well: its letter is the zero byte, which shownCharacter turns into a
  // space.
  if (argument.size() <= 2) {
    // The message a script of the single-option days expects for a mistyped option character.
    error_ = std::string("Bad option -") + shownCharacter(letter) + " (use -0 to -9)";
  } else {
    error_ = badOption(argument);
  }
  return false;
}

bool Parser::longOption(const std::string& argument) {
  if (argument == "--help") {
    options_.mode = RunMode::Help;
    return true;
  }
  if (argument == "--version") {
    options_.mode = RunMode::Version;
    return true;
  }
  if (argument == "--list") return setMode(RunMode::List, argument);
  if (argument == "--test") return setMode(RunMode::Test, argument);
  const std::string threads = "--threads=";
  // The bare "--threads" enters this branch only to get the message about its value; a following
  // argument is not taken. "--threads=8" gives "8", while "--threads=" gives an empty text, which
  // parseThreads refuses.
  if (argument.compare(0, threads.size(), threads) == 0 || argument == "--threads") {
    std::string text = argument.size() > threads.size() ? argument.substr(threads.size()) : "";
    if (parseThreads(text, &options_.threads)) return true;
    error_ = "Option --threads=N needs a number of threads from 1 up" + (text.empty() ? "" : ", not " + text);
    return false;
  }
  error_ = badOption(argument);
  return false;
}

bool Parser::digit(const std::string& argument) {
  // As in every earlier version, the characters after the digit are ignored ("-37" is -3).
  if (options_.digitGiven) {
    // Repeating the same digit is refused too: "-5 -5" fails just as "-5 -6" does.
    error_ = "Option " + argument + " given after " + firstDigit_ + ": only one option digit is allowed";
    return false;
  }
  options_.optionDigit = argument[1];
  options_.digitGiven = true;
  firstDigit_ = argument;
  return true;
}

bool Parser::setMode(RunMode mode, const std::string& argument) {
  // CreateOrRead stands for no mode chosen yet. Naming one mode twice, as in "-l --list", is
  // accepted, and the later spelling is kept.
  if (options_.mode != RunMode::CreateOrRead && options_.mode != mode) {
    error_ = "Options " + modeOption_ + " and " + argument + " cannot be combined";
    return false;
  }
  options_.mode = mode;
  modeOption_ = argument;
  return true;
}

// Taking the next argument advances index_, so parse() does not meet it again as an option. That
// argument is taken whatever it begins with: "-C -q" names the directory "-q".
bool Parser::value(const std::string& argument, std::string* text) {
  if (argument.size() > 2) {
    *text = argument.substr(2);
    return true;
  }
  if (index_ + 1 >= argc_) return false;
  *text = argv_[++index_];
  return true;
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, char** argv) { return Parser(argc, argv).parse(); }

}  // namespace kavri

namespace kavri {

// The memory figures are what the exit report gives with every model and the dictionaries in
// use; the README's table holds the same ones.
const char* usageText() {
  // The string is static because the caller gets a pointer into it, which must stay valid after
  // the return.
  static const std::string text = std::string("kavri ") + programVersion + ", a context-mixing file archiver\n" +
         "\n"
         "Create (the archive must not exist yet):\n"
         "  kavri [-0..-9] [-C DIR] [-q] ARCHIVE FILE|DIRECTORY...\n"
         "  find . -type f | kavri ARCHIVE    names from standard input, one a line, up to an empty\n"
         "                                    line (Windows: dir /b | kavri ARCHIVE)\n"
         "Extract, or compare with the files already there (the archive exists):\n"
         "  kavri [-C DIR] [-q] ARCHIVE [NAME...]   the NAMEs replace the stored names in order\n"
         "List and test:\n"
         "  kavri -l ARCHIVE                  size, time, mode and name of every file\n"
         "  kavri -t ARCHIVE                  decode and verify every file, write nothing\n"
         "\n"
         "Options (before the archive name; -- ends them):\n"
         "  -0 ... -9         model memory, stored in the archive; more is slower and smaller:\n"
         "                      -0  32 MiB (default)   -4 134 MiB   -8 1.7 GiB\n"
         "                      -1  41 MiB             -5 241 MiB   -9 3.4 GiB\n"
         "                      -2  55 MiB             -6 455 MiB\n"
         "                      -3  81 MiB             -7 883 MiB\n"
         "  -C DIR            store the files named relative to DIR, or extract into DIR\n"
         "  -q                print only errors and the final report\n"
         "  -T N, --threads=N use up to N threads (default: 2 to compress where it may run\n"
         "                    on 2 processors, 1 to extract); the archive is the same with any N\n"
         "  -l, --list        list the archive\n"
         "  -t, --test        test the archive\n"
         "  -h, --help        print this text\n"
         "  --version         print the program's and the archive format's version\n"
         "\n"
         "Examples:\n"
         "  kavri -5 docs.kv README.md src    create docs.kv from a file and a directory\n"
         "  kavri -l docs.kv                  list it\n"
         "  kavri -t docs.kv                  check that every file decodes exactly\n"
         "  kavri -C out docs.kv              extract into the directory out\n"
         "  kavri docs.kv                     extract here; files already there are compared\n"
         "\n"
         "Directories are walked; symbolic links, special files and empty directories are not\n"
         "stored. Existing files are never replaced. The files must total less than 2 GB.\n"
         "\n"
         "Exit status: 0 when the run completed (also when compared files differ), 1 when\n"
         "anything failed (a file left out, not written or damaged), 128+N when stopped by\n"
         "signal N (130 for Ctrl-C).\n";
  return text.c_str();
}

}  // namespace kavri
