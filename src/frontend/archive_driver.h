#pragma once
#include <string>
#include <vector>

namespace kavri {

// One create-or-read run as the command line asks for it.
struct ArchiveRequest {
  std::string archiveName;
  char optionDigit = '0';
  // A new archive: the inputs (empty: names from standard input). An existing archive: the
  // output names that replace the stored ones in order.
  std::vector<std::string> names;
};

// Creates the named archive if it does not exist, otherwise extracts or compares every stored
// file. Returns the exit status; failures that end the run early exit with status 1 from where
// they happen.
int runArchiver(const ArchiveRequest& request);

}  // namespace kavri
