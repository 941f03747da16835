#pragma once
#include <string>
#include <vector>

namespace kavri {

// True when name matches a wildcard pattern of '*' (any run) and '?' (any one byte); case-sensitive.
bool wildcardMatch(const std::string& pattern, const std::string& name);

// Names (without directory) of the regular files in directory that match pattern, in the
// order the system lists them. A directory that cannot be read gives an empty list.
// On Windows the match ignores ASCII case, as the file system does; elsewhere it is wildcardMatch.
std::vector<std::string> findFiles(const std::string& directory, const std::string& pattern);

}  // namespace kavri
