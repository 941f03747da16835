#pragma once
#include <cstdio>
#include <string>

#include "platform/file_system.h"

namespace kavri {

// A file written for target under a unique staging name beside it ("kavri-staging-XXXXXX" in
// target's directory) and given target's name only once it is complete: a run that fails, is
// interrupted or crashes never leaves a half-written file under target's name. Until it is
// moved into place the staging file is deleted by the destructor, and at exit if the run ends
// first.
class StagedFile {
 public:
  // Creates the staging file; on failure stream() is null and errno tells why.
  explicit StagedFile(const std::string& target, NewFileAccess access = NewFileAccess::Write);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  FILE* stream() const { return stream_; }
  const std::string& target() const { return target_; }

  // Writes out the stream and closes it, first putting the data on disk with toDisk; the file
  // stays staged. false with errno set when any write, the sync or the close failed (a stream
  // error noted earlier counts too).
  bool finish(bool toDisk);

  enum class Placement { Placed, TargetExists, Failed };
  // After finish(): renames the staging file to target unless something of that name exists
  // (also when it appeared since the run began). Placed: the staging file is target now.
  // TargetExists or Failed (errno set): the staging file is still there, for the destructor.
  Placement moveIntoPlace();

  // Deletes the staging file now.
  void discard();

 private:
  std::string target_;
  std::string path_;
  FILE* stream_ = nullptr;
};

}  // namespace kavri
