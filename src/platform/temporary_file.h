#pragma once
#include <cstdio>
#include <string>

namespace kavri {

// A scratch file in the current directory, created exclusively under a unique name so that
// no file of the user's is ever overwritten; the file is deleted when the object goes away, or
// at exit if the run ends while it still exists.
class TemporaryFile {
 public:
  // Creates "<prefix>XXXXXX" opened for binary reading and writing. On failure stream() is null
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
