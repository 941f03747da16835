#pragma once
#include <string>

namespace kavri {

// Prints "name: what: <system message for errno>" on standard error, e.g. "a.kv: cannot write:
// No space left on device": the file, what failed, why. The message is the C runtime's text for
// errno on every system (on Windows too); the platform layer sets errno for its own system calls.
void reportSystemError(const std::string& name, const char* what);

// Prints "name: what" on standard error, for failures that are not system errors.
void reportProblem(const std::string& name, const std::string& what);

}  // namespace kavri
