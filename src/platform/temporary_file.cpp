#include "platform/temporary_file.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/file_system.h"
#else
#include <stdlib.h>
#include <unistd.h>

#include <vector>
#endif

#include <filesystem>

#include "platform/exit_removal.h"
#include "platform/path_separator.h"

namespace kavri {

namespace {
std::string& scratchFolder() {
  static std::string folder;
  return folder;
}
}  // namespace

void setScratchDirectory(const std::string& directory) { scratchFolder() = directory; }
const std::string& scratchDirectory() { return scratchFolder(); }

std::string systemTemporaryDirectory() {
  std::error_code error;
  std::string directory = std::filesystem::temp_directory_path(error).string();
  if (error || directory.empty()) return "";
  return isPathSeparator(directory.back()) ? directory : directory + pathSeparator;
}

#ifdef _WIN32

TemporaryFile::TemporaryFile(const char* prefix) {
  // The runtime has no exclusive unique-name creation of its own.
  stream_ = createUniqueFile(scratchDirectory() + prefix, NewFileAccess::ReadWrite, &path_);
  if (stream_) removeAtExit(path_, false, stream_);  // a run that fails while it is open exits past the destructor
}

bool TemporaryFile::remove() {
  if (!path_.empty()) keepAtExit(path_);
  bool ok = true;
  if (stream_) ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  // Windows deletes no open file, so the close above must come first.
  if (!path_.empty()) DeleteFileA(path_.c_str());
  path_.clear();
  return ok;
}

#else

TemporaryFile::TemporaryFile(const char* prefix) {
  std::string pattern = scratchDirectory() + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int descriptor = mkstemp(name.data());
  if (descriptor < 0) return;
  path_ = name.data();
  stream_ = fdopen(descriptor, "w+b");
  if (!stream_) {
    close(descriptor);
    unlink(path_.c_str());
    path_.clear();
    return;
  }
  removeAtExit(path_, false, stream_);  // a run that fails while it is open exits past the destructor
}

bool TemporaryFile::remove() {
  if (!path_.empty()) keepAtExit(path_);
  bool ok = true;
  if (stream_) ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
  return ok;
}

#endif

TemporaryFile::~TemporaryFile() { remove(); }

}  // namespace kavri
