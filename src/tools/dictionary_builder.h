#pragma once
#include <string>
#include <vector>

namespace kavri {

// kavri-dict: writes a dictionary file from text corpora or frequency lists. args are the
// command-line arguments after the program name. Reports to standard output, problems to
// standard error; returns the exit status (0 written, 1 failed, 2 bad command line).
int runDictionaryBuilder(const std::vector<std::string>& args);

}  // namespace kavri
