/*
 * Prints one-line failure messages on standard error, flushing standard output first so that
 * earlier normal output comes out before the message.
 */
#include "platform/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kavri {

void reportSystemError(const std::string& name, const char* what) {
  // Read before fflush, which may change errno; an errno of 0 is reported as EIO.
  int error = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: %s\n", name.c_str(), what, std::strerror(error != 0 ? error : EIO));
}

void reportProblem(const std::string& name, const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
}

}  // namespace kavri
