#include "platform/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavri {

void reportSystemError(const std::string& name) {
  int error = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(error != 0 ? error : EIO));
}

}  // namespace kavri
