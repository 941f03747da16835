/*
 * Ends the run through std::exit, after a message if it failed. The stack is not unwound, so
 * destructors of local objects do not run, and clean-up has to be registered with std::atexit.
 */
#include "platform/run_end.h"

#include <cstdio>
#include <cstdlib>

#include "platform/error_text.h"

namespace kavri {

void endRun(int status) {
  std::fflush(stdout);
  std::exit(status);
}

void failWithSystemError(const std::string& name, const char* what) {
  reportSystemError(name, what);
  endRun(1);
}

void failRun(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  endRun(1);
}

}  // namespace kavri
