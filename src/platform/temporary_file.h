#pragma once
#include <cstdio>
#include <string>

namespace kavri {

// Where scratch files go: a directory with its trailing separator, or "" (the default) for the
// current directory. A run points it beside its target, so that a read-only or full current
// directory does not stop a run whose target is elsewhere.
void setScratchDirectory(const std::string& directory);
const std::string& scratchDirectory();

// The system's directory for temporary files, with its trailing separator ("" when it has none).
std::string systemTemporaryDirectory();

// A scratch file in the scratch directory, created exclusively under a unique name so that
// no file of the user's is ever overwritten; the file is deleted when the object goes away, or
// at exit if the run ends while it still exists.
class TemporaryFile {
 public:
  // Creates "<scratch directory><prefix>XXXXXX" opened for binary reading and writing. On failure stream() is null
  // and errno tells why.
  explicit TemporaryFile(const char* prefix);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  FILE* stream() const { return stream_; }
  const std::string& path() const { return path_; }
  // Closes and deletes the file now; returns false when the close reported an error.
  bool remove();

 private:
  FILE* stream_ = nullptr;
  std::string path_;
};

}  // namespace kavri
