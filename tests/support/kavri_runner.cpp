/*
 * Runs a program to its end through the shell, with its three standard streams kept as files in a
 * ScratchDirectory of the call's own, and provides the file and byte helpers the tests share.
 * runKavri is runProgram with the kavri binary filled in.
 */
#include "support/kavri_runner.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kavri::testing {

namespace {
// Inside single quotes the shell leaves everything as it is except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavri-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  path_ = mkdtemp(name.data());
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::string& bytes) const { writeFile(file(name), bytes); }
std::string ScratchDirectory::read(const std::string& name) const { return readFile(file(name)); }
bool ScratchDirectory::exists(const std::string& name) const {
  std::error_code ignored;
  // Looks at the name without following a link, so a dangling link counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(file(name), ignored));
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

RunResult runKavri(const std::string& directory, const std::vector<std::string>& args, const std::string& input,
                   const std::string& shellPrefix) {
  return runProgram(KAVRI_BINARY, directory, args, input, shellPrefix);
}

RunResult runProgram(const std::string& program, const std::string& directory, const std::vector<std::string>& args,
                     const std::string& input, const std::string& shellPrefix) {
  ScratchDirectory io;
  io.write("in", input);
  // The prefix stands directly before cd, so one that is a command of its own must bring its
  // separator, as in "umask 077;". The redirections below belong to the program alone. If cd
  // fails, they never happen and both outputs read as empty.
  std::string command = shellPrefix + " cd " + quote(directory) + " && " + quote(program);
  for (const std::string& a : args) command += " " + quote(a);
  command += " < " + quote(io.file("in")) + " > " + quote(io.file("out")) + " 2> " + quote(io.file("err"));
  int raw = std::system(command.c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = io.read("out");
  result.err = io.read("err");
  return result;
}

std::string withoutIntegrityRecord(const std::string& archive) {
  if (archive.size() < 4) return archive;
  size_t length = 0;
  // The last four bytes hold the record's length, highest byte first, counted back from the
  // archive's end and so including themselves. For 100 bytes ending in 0 0 0 20, the first 80
  // remain. The cast stops bytes above 127 from turning negative.
  for (size_t i = archive.size() - 4; i < archive.size(); ++i) length = length << 8 | static_cast<uint8_t>(archive[i]);
  // A length greater than the archive leaves it unchanged, as does an archive under four bytes.
  return length <= archive.size() ? archive.substr(0, archive.size() - length) : archive;
}

std::string randomBytes(size_t n, unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes with every
  // library.
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 255);
  return bytes;
}

}  // namespace kavri::testing
