#pragma once
#include <string>
#include <vector>

namespace kavri {

// A file to store: where it is read from, and the name the archive keeps for it.
struct InputFile {
  std::string storedName;
  std::string sourcePath;
};

struct InputList {
  std::vector<InputFile> files;
  int leftOut = 0;  // named inputs refused here (said on standard error); a failure of the run
};

// The files a new archive stores, in order: each name from names, or when names is empty each
// line of standard input (after the prompt) up to an empty line. A directory is walked
// recursively: its regular files in byte order of their stored paths, symbolic links and
// special files skipped with a message, a file reached again through a walk stored once.
// Stored names lose a leading "/" and leading "../" (said once); a name with ".." inside is
// refused. The archive itself is left out by name here (by identity when the header is
// written). With expandWildcards, '*' and '?' in the last part of a name are expanded (for
// shells that leave them, as on Windows; standard input is taken literally).
InputList collectInputs(const std::vector<std::string>& names, const std::string& archiveName, bool expandWildcards);

// The names in directory (a path, "" for the current one) that match the wildcard pattern, as
// paths, in byte order; pattern itself when nothing matches, so the failure names it.
std::vector<std::string> expandWildcard(const std::string& pattern);

// Whether this system's shell leaves wildcards to the program.
bool shellLeavesWildcards();

}  // namespace kavri
