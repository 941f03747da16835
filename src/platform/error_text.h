#pragma once
#include <string>

namespace kavri {

// Prints "name: <system message for errno>" on standard error, the report for a failed open,
// read, write or close of the file with that name.
void reportSystemError(const std::string& name);

}  // namespace kavri
