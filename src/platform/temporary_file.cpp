#include "platform/temporary_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "platform/exit_removal.h"

namespace kavri {

TemporaryFile::TemporaryFile(const char* prefix) {
  std::string pattern = std::string(prefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int descriptor = mkstemp(name.data());
  if (descriptor < 0) return;
  path_ = name.data();
  stream_ = fdopen(descriptor, "w+b");
  if (!stream_) {
    close(descriptor);
    unlink(path_.c_str());
    path_.clear();
    return;
  }
  removeAtExit(path_, false);  // a run that fails while it is open exits past the destructor
}

bool TemporaryFile::remove() {
  bool ok = true;
  if (stream_) ok = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!path_.empty()) {
    unlink(path_.c_str());
    keepAtExit(path_);
  }
  path_.clear();
  return ok;
}

TemporaryFile::~TemporaryFile() { remove(); }

}  // namespace kavri
