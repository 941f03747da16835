#pragma once
#include <cstdio>
#include <string>

namespace kavri {

// A stored name is unsafe to write when it could reach outside the current directory: absolute
// (also a drive letter or UNC form), or with a ".." component under either separator.
bool isUnsafeStoredName(const std::string& name);

// True when some directory part of name exists as a symbolic link (an output would go through it).
bool passesThroughSymbolicLink(const std::string& name);

// Creates the missing parent directories of a relative name; false (errno set) on failure.
bool createParentDirectories(const std::string& name);

}  // namespace kavri
