#pragma once
#include <string>

namespace kavri {

#ifdef _WIN32
// Windows accepts both separators; it writes the backslash.
constexpr char pathSeparator = '\\';
constexpr bool isPathSeparator(char c) { return c == '\\' || c == '/'; }
#else
constexpr char pathSeparator = '/';
constexpr bool isPathSeparator(char c) { return c == '/'; }
#endif

// The directory part of path with its trailing separator, "" for a bare name.
inline std::string directoryOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !isPathSeparator(path[cut - 1])) --cut;
  return path.substr(0, cut);
}

}  // namespace kavri
