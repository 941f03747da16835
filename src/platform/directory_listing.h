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

enum class EntryKind { RegularFile, Directory, SymbolicLink, Other };

struct DirectoryEntry {
  std::string name;  // without the directory
  EntryKind kind;    // of the entry itself: a symbolic link is not followed
};

// Every entry of directory except "." and "..", in the order the system lists them. False with
// errno set when the directory cannot be read (entries read before the failure are kept).
// On Windows any reparse point (a link, a junction) counts as a symbolic link.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>* entries);

// wildcardMatch, ignoring ASCII case on Windows as its file system does.
bool fileNameMatch(const std::string& pattern, const std::string& name);

}  // namespace kavri
