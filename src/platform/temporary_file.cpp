#include "platform/temporary_file.h"

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_system.h"
#else
#include <stdlib.h>
#include <unistd.h>

#include <vector>
#endif

#include "platform/exit_removal.h"

namespace kavri {

#ifdef _WIN32

TemporaryFile::TemporaryFile(const char* prefix) {
  // The runtime has no exclusive unique-name creation, so names are drawn until one is free.
  static uint32_t sequence = 0;
  uint32_t seed = GetCurrentProcessId() * 2654435761u ^ static_cast<uint32_t>(GetTickCount64());
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t value = seed + 0x9E3779B9u * ++sequence;
    value ^= value >> 15;
    value *= 0x2C1B3C6Du;
    value ^= value >> 12;
    std::string name = prefix;
    for (int i = 0; i < 6; ++i, value /= 36) name += "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
    stream_ = createNewFile(name, NewFileAccess::ReadWrite);
    if (stream_) {
      path_ = name;
      removeAtExit(path_, false, stream_);  // a run that fails while it is open exits past the destructor
      return;
    }
    if (errno != EEXIST) return;
  }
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
  std::string pattern = std::string(prefix) + "XXXXXX";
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
