#include "frontend/output_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/executable_path.h"

namespace kavri {

namespace {
bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool isUnsafeStoredName(const std::string& name) {
  if (name.empty()) return false;
  if (isSeparator(name[0])) return true;  // absolute, or a UNC name
  if (name.size() >= 2 && name[1] == ':') return true;  // drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool passesThroughSymbolicLink(const std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != pathSeparator || i == 0) continue;
    struct stat info;
    if (lstat(name.substr(0, i).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return true;
  }
  return false;
}

bool createParentDirectories(const std::string& name) {
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] != pathSeparator) continue;
    std::string directory = name.substr(0, i);
    if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

FILE* createOutputFile(const std::string& name) {
  int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (descriptor < 0) return nullptr;
  FILE* stream = fdopen(descriptor, "wb");
  if (!stream) {
    close(descriptor);
    unlink(name.c_str());
  }
  return stream;
}

}  // namespace kavri
