#pragma once
#include <string>
#include <vector>

namespace kavri {

// What a run is asked to do. Create-or-read is decided later by whether the archive exists.
enum class RunMode { CreateOrRead, List, Test, Help, Version };

// Everything the command line sets. Options come before the archive name; "--" ends them, and
// every argument after the archive name is a name (an input or an output), whatever it begins with.
struct Options {
  RunMode mode = RunMode::CreateOrRead;
  char optionDigit = '0';
  bool digitGiven = false;
  int threads = 0;        // 0: not given
  std::string directory;  // -C: names are relative to it; empty when not given
  bool quiet = false;
  std::string archive;    // empty when no archive name was given
  std::vector<std::string> names;
};

struct ParsedCommandLine {
  Options options;
  // Empty when the command line is valid; otherwise the message that names the bad argument.
  std::string error;
};

// Reads argv[1..argc-1]. Never exits and prints nothing.
ParsedCommandLine parseCommandLine(int argc, char** argv);

// The usage text: modes, options with their memory, examples and exit statuses.
const char* usageText();

}  // namespace kavri
