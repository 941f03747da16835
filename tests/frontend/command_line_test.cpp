/*
 * Checks parseCommandLine without starting the program. The parse helper turns a list of strings
 * into the argc and argv that main would get. One table then lists command lines that must be
 * accepted with the options they give, and the other lists refused ones with their exact error
 * text. An empty error means the line was accepted.
 */
#include "frontend/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavri {
namespace {

// Takes args by value because it adds the program name and passes out writable pointers. These are
// collected only after the insert, which may move the strings. The strings are gone once it
// returns, so the callers' checks need a result that owns its text.
ParsedCommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kavri");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // As for main, a null pointer follows the last argument; it is not counted in argc.
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    RunMode mode;
    char digit;
    int threads;
    std::string directory;
    bool quiet;
    std::string archive;
    std::vector<std::string> names;
  };
  // The digit is a character and is '0' when not given, while a thread count of 0 means that none
  // was given. Options end at the archive name or at "--": in the fourth row "-5", "--" and "-q"
  // are plain names, and "--" lets an archive be called "-odd.kv". Help is accepted even with the
  // unknown "-x" behind it, and "-4" with no archive is not an error at this level.
  const Case cases[] = {
      {{"a.kv", "f", "g"}, RunMode::CreateOrRead, '0', 0, "", false, "a.kv", {"f", "g"}},
      {{"-5", "a.kv", "f"}, RunMode::CreateOrRead, '5', 0, "", false, "a.kv", {"f"}},
      {{"-37", "a.kv"}, RunMode::CreateOrRead, '3', 0, "", false, "a.kv", {}},  // the first digit counts
      {{"a.kv", "-5", "--", "-q"}, RunMode::CreateOrRead, '0', 0, "", false, "a.kv", {"-5", "--", "-q"}},
      {{"-q", "-C", "out", "-9", "a.kv"}, RunMode::CreateOrRead, '9', 0, "out", true, "a.kv", {}},
      {{"-Cout", "a.kv"}, RunMode::CreateOrRead, '0', 0, "out", false, "a.kv", {}},
      {{"-T", "4", "a.kv"}, RunMode::CreateOrRead, '0', 4, "", false, "a.kv", {}},
      {{"-T12", "a.kv"}, RunMode::CreateOrRead, '0', 12, "", false, "a.kv", {}},
      {{"--threads=2", "a.kv"}, RunMode::CreateOrRead, '0', 2, "", false, "a.kv", {}},
      {{"--", "-odd.kv", "f"}, RunMode::CreateOrRead, '0', 0, "", false, "-odd.kv", {"f"}},
      {{"-l", "a.kv"}, RunMode::List, '0', 0, "", false, "a.kv", {}},
      {{"--list", "a.kv"}, RunMode::List, '0', 0, "", false, "a.kv", {}},
      {{"-t", "a.kv"}, RunMode::Test, '0', 0, "", false, "a.kv", {}},
      {{"--test", "-T", "2", "a.kv"}, RunMode::Test, '0', 2, "", false, "a.kv", {}},
      {{"-h"}, RunMode::Help, '0', 0, "", false, "", {}},
      {{"--help", "-x"}, RunMode::Help, '0', 0, "", false, "", {}},
      {{"--version"}, RunMode::Version, '0', 0, "", false, "", {}},
      {{"-4"}, RunMode::CreateOrRead, '4', 0, "", false, "", {}},
  };
  for (const Case& c : cases) {
    // Joins the arguments into a label, so a failure shows which command line it was.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    ParsedCommandLine parsed = parse(c.args);
    // Stops the test at a refused line, since its options would mean nothing in the checks below.
    ASSERT_EQ(parsed.error, "") << line;
    EXPECT_EQ(parsed.options.mode, c.mode) << line;
    EXPECT_EQ(parsed.options.optionDigit, c.digit) << line;
    EXPECT_EQ(parsed.options.threads, c.threads) << line;
    EXPECT_EQ(parsed.options.directory, c.directory) << line;
    EXPECT_EQ(parsed.options.quiet, c.quiet) << line;
    EXPECT_EQ(parsed.options.archive, c.archive) << line;
    EXPECT_EQ(parsed.options.names, c.names) << line;
  }
}

TEST(CommandLine, RefusedFormsNameThemselves) {
  // The digit hint appears only for a dash with one character or none; "-xyz" gets the plain
  // message. -T takes the next argument as its value whatever it is, so "-T a.kv" complains about
  // a.kv. Two digits are refused as separate options, "-3 -5", though "-37" in one argument is
  // accepted above.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-x", "a.kv"}, "Bad option -x (use -0 to -9)"},
      {{"-", "a.kv"}, "Bad option -  (use -0 to -9)"},
      {{"-xyz", "a.kv"}, "Bad option -xyz"},
      {{"--frobnicate", "a.kv"}, "Bad option --frobnicate"},
      {{"-qv", "a.kv"}, "Bad option -qv"},
      {{"-t4", "a.kv"}, "Bad option -t4 (-t tests an archive and takes no number; the thread count is -T N)"},
      {{"-T", "a.kv"}, "Option -T needs a number of threads from 1 up, not a.kv"},
      {{"-T"}, "Option -T needs a number of threads from 1 up"},
      {{"-T0", "a.kv"}, "Option -T needs a number of threads from 1 up, not 0"},
      {{"-T", "-2", "a.kv"}, "Option -T needs a number of threads from 1 up, not -2"},
      {{"--threads=x", "a.kv"}, "Option --threads=N needs a number of threads from 1 up, not x"},
      {{"--threads", "a.kv"}, "Option --threads=N needs a number of threads from 1 up"},
      {{"-C"}, "Option -C needs a directory"},
      {{"-3", "-5", "a.kv"}, "Option -5 given after -3: only one option digit is allowed"},
      {{"-l", "-t", "a.kv"}, "Options -l and -t cannot be combined"},
      {{"-l", "a.kv", "f"}, "Option -l takes one archive name, not f"},
      {{"--test", "a.kv", "f"}, "Option --test takes one archive name, not f"},
  };
  // Compares the whole message, so any change of wording has to be made here too.
  for (const auto& [args, message] : cases) EXPECT_EQ(parse(args).error, message) << args.front();
}

}  // namespace
}  // namespace kavri
