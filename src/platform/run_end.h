#pragma once
#include <string>

namespace kavri {

// Every early end of a run goes through here: standard output is flushed and the process leaves
// through std::exit, so the clean-up registered for exit runs as at every other exit (staging
// files and partial outputs removed, then the exit report).
[[noreturn]] void endRun(int status);

// Reports "name: what: <system message>" (see reportSystemError) and ends the run with status 1.
[[noreturn]] void failWithSystemError(const std::string& name, const char* what);

// Prints message and a line end on standard error and ends the run with status 1.
[[noreturn]] void failRun(const std::string& message);

}  // namespace kavri
