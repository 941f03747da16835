// Reading an archive as the program does: entry lines and payload, extracting into a scratch
// directory through the real driver, in-process.
//
// Input: everything after the archive's first line (entry lines, 0x1A, payload); the harness puts
// "kavri -0" in front. Inputs the driver rejects at once with exit status 1 (no 0x1A) and inputs
// whose sizes add up to more than 8 KB (only slow) are passed over.
//
// Checks after every run: nothing appeared outside the extraction directory, the file that was
// there before still holds its bytes, and the symbolic link in it still points where it did.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/archive_driver.h"
#include "frontend/line_reader.h"
#include "fuzz_support.h"
#include "text/dictionary_directory.h"

namespace {

namespace fs = std::filesystem;
using kavri::fuzzing::violated;

// Decoding runs at a few microseconds per bit under the sanitizers: keep each run well under a second.
constexpr long long maxRestoredBytes = 1 << 13;
// The option of every archive read (MEM must not change within a process). 0: the front end and
// the filters are what this target is about, the models have a target of their own.
constexpr char archiveOption = '0';
const std::string keptBytes = "bytes that must stay as they are\n";

struct Sandbox {
  fs::path root;     // holds only work/, outside/ and the archive
  fs::path work;     // the current directory of every run
  fs::path outside;  // must stay empty
  fs::path archive;
};

Sandbox& sandbox() {
  static Sandbox* s = [] {
    std::string pattern = (fs::temp_directory_path() / "kavri-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    fs::path root(pattern);
    auto* box = new Sandbox{root, root / "work", root / "outside", root / "input.kv"};
    fs::create_directory(box->work);
    fs::create_directory(box->outside);
    if (chdir(box->work.c_str()) != 0) std::abort();
    kavri::fuzzing::startModels(archiveOption);
    // Text streams name their word lists; the test fixtures stand in for those beside the program.
    kavri::setDictionaryDirectory(KAVRI_SOURCE_DIR "/tests/text/fixtures/dictionaries");
    return box;
  }();
  return *s;
}

// The fixtures inside the extraction directory that stored names may aim at.
void layFixtures(const Sandbox& box) {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(box.work)) fs::remove_all(entry.path(), ignored);
  std::ofstream(box.work / "existing", std::ios::binary) << keptBytes;
  fs::create_directory_symlink("../outside", box.work / "link");
}

void checkNothingEscaped(const Sandbox& box) {
  for (const fs::directory_entry& entry : fs::directory_iterator(box.root)) {
    std::string name = entry.path().filename();
    if (name != "work" && name != "outside" && name != "input.kv") violated("a file was written beside the extraction directory");
  }
  if (!fs::is_empty(box.outside)) violated("a file was written through the symbolic link");
  std::ifstream kept(box.work / "existing", std::ios::binary);
  if (std::string(std::istreambuf_iterator<char>(kept), {}) != keptBytes) violated("an existing file was changed");
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(box.work / "link", error)) || fs::read_symlink(box.work / "link", error) != "../outside")
    violated("the symbolic link was replaced");
}

// The sum of the entry sizes as the driver reads them, up to the first negative one; -1 when
// the header has no 0x1A.
long long restoredBytes(const std::string& archive) {
  FILE* in = fmemopen(const_cast<char*>(archive.data()), archive.size(), "rb");
  if (!in) std::abort();
  kavri::readLine(in);
  long long total = 0;
  while (const char* line = kavri::readLine(in)) {
    long long size = std::strtoll(line, nullptr, 10);
    if (size < 0 || size > INT32_MAX) break;
    total += size;
    if (total > INT32_MAX) break;
  }
  std::fclose(in);
  return archive.find('\x1a') == std::string::npos ? -1 : total;
}

}  // namespace

// Set-up before the first input, so what it keeps for the whole run is no input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sandbox& box = sandbox();
  std::string archive = std::string("kavri -") + archiveOption + "\r\n";
  archive.append(reinterpret_cast<const char*>(data), size);
  long long restored = restoredBytes(archive);
  if (restored < 0 || restored > maxRestoredBytes) return 0;

  layFixtures(box);
  std::ofstream(box.archive, std::ios::binary) << archive;
  std::string archiveName = box.archive.string();
  int status = kavri::readArchive(archiveName, {}, kavri::ReadMode::ExtractOrCompare);
  if (status != 0 && status != 1) violated("a completed run returned a status other than 0 or 1");
  checkNothingEscaped(box);
  return 0;
}
