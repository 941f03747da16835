#include "platform/standard_streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace kavri {

#ifdef _WIN32

void useBinaryStandardStreams() {
  std::fflush(stdout);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::fflush(stderr);
  _setmode(_fileno(stderr), _O_BINARY);
}

namespace {
const bool binaryBeforeMain = (useBinaryStandardStreams(), true);
}  // namespace

#else

void useBinaryStandardStreams() {}

#endif

}  // namespace kavri
