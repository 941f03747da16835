#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavri {

// A file to store: where it is read from, and the name the archive keeps for it.
struct InputFile {
  std::string storedName;
  std::string sourcePath;
  int64_t size = 0;  // known once the header is written
};

// Receives each input as it is found; false stops the collection (the header is full).
using InputSink = std::function<bool(InputFile& input)>;

// Finds the files a new archive stores and hands them to sink in order: each name from names,
// or when names is empty each line of standard input (after the prompt) up to an empty line,
// each as soon as it is read. A directory is walked recursively: its regular files in byte
// order of their stored paths, symbolic links and special files skipped with a message, a file
// reached again through a walk stored once. Stored names lose a leading "/" and leading "../"
// (said once); a name with ".." inside is refused. The archive itself is left out by name here
// (by identity when the header is written). With expandWildcards, '*' and '?' in the last part
// of a name are expanded (for shells that leave them, as on Windows; standard input is taken
// literally). Returns the number of named inputs refused here (each said on standard error), a
// failure of the run.
int collectInputs(const std::vector<std::string>& names, const std::string& archiveName, bool expandWildcards,
                  const InputSink& sink);

// The names in directory (a path, "" for the current one) that match the wildcard pattern, as
// paths, in byte order; pattern itself when nothing matches, so the failure names it.
std::vector<std::string> expandWildcard(const std::string& pattern);

// Whether this system's shell leaves wildcards to the program.
bool shellLeavesWildcards();

}  // namespace kavri
