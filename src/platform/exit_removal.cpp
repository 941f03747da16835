/*
 * Keeps a process-wide list of files, one entry per path, which a std::atexit handler walks to
 * close each stream still handed over and delete the file. The first removeAtExit call registers
 * the handler, later calls for a listed path update its entry, and keepAtExit takes the entry out.
 * The list has no lock, so calls from several threads must not overlap.
 */
#include "platform/exit_removal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/error_text.h"

namespace kavri {

namespace {

struct PendingRemoval {
  std::string path;
  bool announce;
  FILE* stream;
};

// Never destroyed, so it is still there when the exit handler runs.
std::vector<PendingRemoval>& pending() {
  static auto* files = new std::vector<PendingRemoval>;
  return *files;
}

void removePending() {
  std::vector<PendingRemoval>& files = pending();
  std::fflush(stdout);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->stream) std::fclose(it->stream);
    if (std::remove(it->path.c_str()) == 0) {
      if (it->announce) std::fprintf(stderr, "%s: not completed, removed\n", it->path.c_str());
    } else if (it->announce) {
      // errno is still the one std::remove left, so nothing that could change it may come in
      // between.
      reportSystemError(it->path, "cannot remove");
    }
  }
  files.clear();
}

PendingRemoval* find(const std::string& path) {
  std::vector<PendingRemoval>& files = pending();
  auto it = std::find_if(files.rbegin(), files.rend(), [&](const PendingRemoval& f) { return f.path == path; });
  return it == files.rend() ? nullptr : &*it;
}

}  // namespace

void removeAtExit(const std::string& path, bool announce, FILE* stream) {
  static bool registered = false;
  if (!registered) {
    pending();
    std::atexit(removePending);
    registered = true;
  }
  if (PendingRemoval* entry = find(path)) {
    // Overwriting the entry keeps paths unique; a null stream here stops the handler from closing
    // one its owner closes.
    entry->announce = announce;
    entry->stream = stream;
    return;
  }
  pending().push_back({path, announce, stream});
}

void keepAtExit(const std::string& path) {
  std::vector<PendingRemoval>& files = pending();
  if (PendingRemoval* entry = find(path)) files.erase(files.begin() + (entry - files.data()));
}

}  // namespace kavri
