/*
 * Turns a path given by the user into the relative name an archive stores. Leading roots and
 * parent steps are cut off and flagged; a path with ".." further in, or with nothing left, is
 * refused and returns before the name is set.
 */
#include "frontend/stored_name.h"

namespace kavri {

StoredName storedNameOf(const std::string& path, bool windowsNames) {
  StoredName result;
  std::string name = path;
  if (windowsNames) {
    for (char& c : name)
      if (c == '\\') c = '/';
    // "C:\x" is "C:/x" by now and becomes "/x", whose slash the loop below removes.
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
      name.erase(0, 2);
      result.removedRoot = true;
    }
  }
  size_t start = 0;
  // Repeats because one removal can expose another: "/..//a" loses "/", "../" and "/", leaving
  // "a".
  for (;;) {
    if (start < name.size() && name[start] == '/') {
      while (start < name.size() && name[start] == '/') ++start;
      result.removedRoot = true;
    } else if (name.compare(start, 3, "../") == 0) {
      start += 3;
      result.removedParents = true;
    } else if (name.compare(start, std::string::npos, "..") == 0) {
      start += 2;
      result.removedParents = true;
    } else {
      break;
    }
  }
  name.erase(0, start);
  // A ".." left inside would climb out on extraction, which refuses it; better to say so now.
  for (size_t part = 0; part <= name.size();) {
    size_t end = name.find('/', part);
    if (end == std::string::npos) end = name.size();
    // Whole components only: "a/../b" is refused, "a/..b" is kept.
    if (name.compare(part, end - part, "..") == 0 && end - part == 2) {
      result.refused = true;
      return result;
    }
    part = end + 1;
  }
  if (name.empty()) {
    result.refused = true;
    result.nothingLeft = true;
    return result;
  }
  result.name = name;
  return result;
}

StoredName storedNameOf(const std::string& path) {
#ifdef _WIN32
  return storedNameOf(path, true);
#else
  return storedNameOf(path, false);
#endif
}

}  // namespace kavri
