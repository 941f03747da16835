#pragma once

namespace kavri {

#ifdef _WIN32
// Windows accepts both separators; it writes the backslash.
constexpr char pathSeparator = '\\';
constexpr bool isPathSeparator(char c) { return c == '\\' || c == '/'; }
#else
constexpr char pathSeparator = '/';
constexpr bool isPathSeparator(char c) { return c == '/'; }
#endif

}  // namespace kavri
