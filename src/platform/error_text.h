#pragma once
#include <string>

namespace kavri {

// Prints "name: <system message for errno>" on standard error, the report for a failed open,
// read, write or close of the file with that name. The message is the C runtime's text for errno
// on every system (on Windows too); the platform layer sets errno for its own system calls.
void reportSystemError(const std::string& name);

}  // namespace kavri
