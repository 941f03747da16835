#include "platform/executable_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <vector>

namespace kavri {

#ifdef _WIN32

std::string executablePath() {
  // The result is cut short without an error code on old systems, so grow until it fits.
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    std::vector<char> buffer(size);
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) return std::string();
    if (length < size - 1) return std::string(buffer.data(), length);
  }
  return std::string();
}

#else

std::string executablePath() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(length));
}

#endif

std::string executableDirectory() { return directoryOf(executablePath()); }

}  // namespace kavri
