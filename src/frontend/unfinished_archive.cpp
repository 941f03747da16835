/*
 * Keeps the name of the archive being written and, unless that name is cleared first, deletes the
 * file from an exit handler registered only once.
 */
#include "frontend/unfinished_archive.h"

#include <cstdio>
#include <cstdlib>

#include "platform/error_text.h"

namespace kavri {

namespace {

const char* unfinishedArchive = nullptr;

void removeUnfinishedArchive() {
  if (!unfinishedArchive) return;
  const char* name = unfinishedArchive;
  unfinishedArchive = nullptr;
  // What is still buffered for standard output goes out before the message on standard error.
  std::fflush(stdout);
  if (std::remove(name) == 0)
    std::fprintf(stderr, "%s: not completed, removed\n", name);
  else
    reportSystemError(name);
}

}  // namespace

void removeArchiveAtExit(const char* archiveName) {
  static bool registered = false;
  if (!registered) {
    std::atexit(removeUnfinishedArchive);
    registered = true;
  }
  unfinishedArchive = archiveName;
}

void keepArchive() { unfinishedArchive = nullptr; }

}  // namespace kavri
