#pragma once
#include <string>
#include <vector>

namespace kavri {

// The runs kavri makes on an archive. Each returns the exit status: 0 when everything asked for
// was done exactly, 1 when anything failed (each failure has been said on standard error and the
// rest of the work done). Failures that leave nothing more to do end the run with status 1 from
// where they happen; a caught signal ends it with 128 + the signal number. No run leaves a
// half-written file under a real name.

// Creates archiveName (which must not exist) with the option digit ('0' to '9') from the named
// files and directories, or from names read on standard input when the list is empty (see
// collectInputs). The archive is written
// under a staging name beside it and takes its name only when complete.
int createArchive(const std::string& archiveName, char option, const std::vector<std::string>& names);

enum class ReadMode {
  ExtractOrCompare,  // write each stored file, or compare it with the file of that name
  Test               // decode and verify every stored file, writing nothing
};

// Reads an existing archive: every entry is decoded and checked against the archive's integrity
// record. outputNames replace the stored names in order (ExtractOrCompare only).
int readArchive(const std::string& archiveName, const std::vector<std::string>& outputNames, ReadMode mode);

}  // namespace kavri
