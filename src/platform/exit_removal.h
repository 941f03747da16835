#pragma once
#include <cstdio>
#include <string>

namespace kavri {

// Files a run is writing that must not outlive it half-written: a run that fails ends through
// std::exit from wherever it is, past the code that would have cleaned up. A path added here is
// deleted at exit unless it was kept first; with announce the deletion is said on standard error
// as "<path>: not completed, removed". Runs before the exit report. Paths are taken as they are,
// so the current directory must not change in between.
//
// With stream, the exit closes it before the deletion (Windows deletes no open file). Its owner
// hands it back before closing it: by calling again for the same path without a stream, which
// only updates the entry, or with keepAtExit.
void removeAtExit(const std::string& path, bool announce, FILE* stream = nullptr);

// Drops path again: the file is complete, or its owner removes it itself.
void keepAtExit(const std::string& path);

}  // namespace kavri
