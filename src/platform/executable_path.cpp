#include "platform/executable_path.h"

#include <unistd.h>

#include <vector>

namespace kavri {

std::string executablePath() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string executableDirectory() {
  std::string path = executablePath();
  size_t cut = path.find_last_of(pathSeparator);
  if (cut == std::string::npos) return std::string();
  return path.substr(0, cut + 1);
}

}  // namespace kavri
