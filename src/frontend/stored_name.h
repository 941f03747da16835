#pragma once
#include <string>

namespace kavri {

// The name an input path is stored under, as an archiver of tape days does it: "/" as the
// only separator, and nothing that would make the stored name leave the directory it is
// extracted into.
struct StoredName {
  std::string name;             // empty when refused
  bool removedRoot = false;     // a leading "/" (or, from Windows, a drive letter or "\\\\server") went
  bool removedParents = false;  // leading "../" components went
  bool refused = false;         // a ".." further inside: the name would not extract
  bool nothingLeft = false;     // refused since only a root and parents made it up ("/", "..")
};

// Makes the stored name of path: leading "/" and leading "../" components are removed, the rest
// is kept as given. With windowsNames, "\\" becomes "/" and a drive letter ("C:") is removed
// too; elsewhere a backslash is an ordinary character. A path that leaves nothing ("/", "..")
// is refused.
StoredName storedNameOf(const std::string& path, bool windowsNames);

// storedNameOf with the names of the system kavri runs on.
StoredName storedNameOf(const std::string& path);

}  // namespace kavri
