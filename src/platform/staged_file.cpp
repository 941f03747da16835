/*
 * Writes a file under a temporary name in its target's directory, so that a rename can put it in
 * place once complete. Calls go from the constructor through finish to moveIntoPlace, and discard,
 * which the destructor also runs, deletes what was not placed. path_ is non-empty while a staging
 * file is owned, stream_ non-null while it is open.
 */
#include "platform/staged_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/exit_removal.h"
#include "platform/path_separator.h"

namespace kavri {

StagedFile::StagedFile(const std::string& target, NewFileAccess access) : target_(target) {
  stream_ = createUniqueFile(directoryOf(target) + "kavri-staging-", access, &path_);
  if (stream_) removeAtExit(path_, false, stream_);
}

StagedFile::~StagedFile() { discard(); }

bool StagedFile::finish(bool toDisk) {
  if (!stream_) return false;
  bool ok = !std::ferror(stream_) && (toDisk ? flushToDisk(stream_) : std::fflush(stream_) == 0);
  int error = errno;
  removeAtExit(path_, false);  // hand the stream back before closing it
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  stream_ = nullptr;
  // A write error found by ferror may have left no errno, so EIO stands in.
  errno = ok ? 0 : (error != 0 ? error : EIO);
  return ok;
}

StagedFile::Placement StagedFile::moveIntoPlace() {
  // finish must have closed the stream; its result is not remembered here, so the caller has to
  // check it.
  if (path_.empty() || stream_) return Placement::Failed;
  if (renameWithoutReplacing(path_, target_)) {
    keepAtExit(path_);
    path_.clear();
    return Placement::Placed;
  }
  return errno == EEXIST ? Placement::TargetExists : Placement::Failed;
}

void StagedFile::discard() {
  if (path_.empty()) return;
  // Comes before fclose, so that the exit handler cannot close the same stream again.
  keepAtExit(path_);
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  std::remove(path_.c_str());
  path_.clear();
}

}  // namespace kavri
