#pragma once
#include <string>
#include <vector>

namespace kavri::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// A fresh directory under the system's temporary directory, removed with its contents afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// Runs the built kavri binary in directory with the given arguments and standard input.
// shellPrefix runs first in the same shell (e.g. "ulimit -f 8;").
RunResult runKavri(const std::string& directory, const std::vector<std::string>& args, const std::string& input = "",
                   const std::string& shellPrefix = "");
// The same with another copy of the program (which looks for its dictionaries beside itself).
RunResult runProgram(const std::string& program, const std::string& directory, const std::vector<std::string>& args,
                     const std::string& input = "", const std::string& shellPrefix = "");

// Bytes of a file, or "" when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The archive as the literal format has it: the integrity record (its length is the last 4 bytes,
// big-endian) cut off. An archive too short to hold one comes back unchanged.
std::string withoutIntegrityRecord(const std::string& archive);

// Pseudo-random bytes, repeatable for a seed.
std::string randomBytes(size_t n, unsigned seed);

}  // namespace kavri::testing
