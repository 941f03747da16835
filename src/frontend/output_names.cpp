/*
 * Checks a stored name for forms that leave the current directory and for symbolic links on its
 * way, and creates its parent directories. The functions do not call one another, so a caller
 * combines them.
 */
#include "frontend/output_names.h"

#include "platform/file_system.h"
#include "platform/path_separator.h"

namespace kavri {

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool isUnsafeStoredName(const std::string& name) {
  if (name.empty()) return false;
  if (isSeparator(name[0])) return true;  // absolute, or a UNC name
  if (name.size() >= 2 && name[1] == ':') return true;  // drive letter
  size_t start = 0;
  // start may equal the size, as after the separator ending "a/"; compare accepts that position
  // but throws beyond it.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool passesThroughSymbolicLink(const std::string& name) {
  // For "a/b/c" this tests "a" and "a/b", not the full name.
  for (size_t i = 1; i < name.size(); ++i) {
    if (isPathSeparator(name[i]) && isSymbolicLink(name.substr(0, i))) return true;
  }
  return false;
}

bool createParentDirectories(const std::string& name) {
  for (size_t i = 1; i < name.size(); ++i) {
    if (isPathSeparator(name[i]) && !createDirectory(name.substr(0, i))) return false;
  }
  return true;
}

}  // namespace kavri
