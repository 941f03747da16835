// Creating an archive while its inputs change, cannot be read, or the disk fills up: a run that
// cannot store what its header promises says so, ends with status 1 and leaves no archive that a
// later run would read as complete. Extracting onto a full disk leaves no partial file either.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/kavri_runner.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::randomBytes;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;

const std::regex totalsLine("(^|\n)[0-9]+ -> [0-9]+");
const std::regex exitReportLast("Time [0-9]+\\.[0-9]{2} sec, memory [0-9]+ bytes\n\n$");

void expectFailedWithoutArchive(const RunResult& r, const ScratchDirectory& dir) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_FALSE(std::regex_search(r.out, totalsLine)) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, exitReportLast)) << r.out;
  EXPECT_NE(r.err.find("a.kv: not completed, removed\n"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("a.kv"));
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind("kavri-tmp-", 0), 0u) << entry.path();
}

// Runs "kavri a.kv <file> gate1 gate2" with change run between the moment the size of <file> has
// been taken and the moment its bytes are read. The two named pipes hold kavri back without any
// sleep: it opens each while listing the files (and leaves them out, as they cannot be sized),
// and each open waits for the helper to open the other end; the helper changes the file between
// its two opens.
RunResult runWithChangeBetweenSizeAndStore(const ScratchDirectory& dir, const std::string& file,
                                           const std::string& change) {
  for (const char* gate : {"gate1", "gate2"}) EXPECT_EQ(mkfifo(dir.file(gate).c_str(), 0600), 0);
  std::string helper = "(cd '" + dir.path() + "' && timeout 20 sh -c 'exec 3>gate1; " + change + "; exec 4>gate2' </dev/null >/dev/null 2>&1) & ";
  RunResult r = runKavri(dir.path(), {"a.kv", file, "gate1", "gate2"}, "", helper);
  EXPECT_NE(r.err.find("gate1: Illegal seek\n"), std::string::npos) << r.err;
  fs::remove(dir.file("gate1"));
  fs::remove(dir.file("gate2"));
  return r;
}

TEST(UnstableInput, FileThatShrinksVanishesOrTurnsIntoADirectoryFailsTheRun) {
  struct Case {
    std::string file;
    std::string change;
    std::string message;
  } cases[] = {
      {"f", "truncate -s 100 f", "f: file changed while it was being stored\n"},
      {"prog.exe", "truncate -s 100 prog.exe", "prog.exe: file changed while it was being stored\n"},  // x86 path
      {"f", "rm f", "f: No such file or directory\n"},
      {"f", "rm f && mkdir f", "f: Is a directory\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.write(c.file, randomBytes(20000, 8));
    RunResult r = runWithChangeBetweenSizeAndStore(dir, c.file, c.change);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.change << "\n" << r.err;
    expectFailedWithoutArchive(r, dir);
  }
}

TEST(UnstableInput, FileThatGrowsIsStoredAtItsListedSizeWithAWarning) {
  for (const char* file : {"f", "prog.exe"}) {
    ScratchDirectory dir;
    std::string bytes = randomBytes(20000, 9);
    dir.write(file, bytes);
    RunResult r = runWithChangeBetweenSizeAndStore(dir, file, std::string("head -c 500 /dev/zero >> ") + file);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string(file) + ": file grew while it was being stored, its first 20000 bytes are stored\n"),
              std::string::npos)
        << r.err;
    ScratchDirectory out;
    ASSERT_EQ(runKavri(out.path(), {dir.file("a.kv")}).status, 0);
    EXPECT_EQ(out.read(file), bytes);
  }
}

TEST(UnstableInput, FilesThatCannotBeReadAreLeftOut) {
  ScratchDirectory dir;
  dir.write("good", "data");
  RunResult r = runKavri(dir.path(), {"a.kv", "missing", "good"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "missing: No such file or directory\n");
  EXPECT_EQ(dir.read("a.kv").substr(0, 19), "kavri -0\r\n4\tgood\r\n\x1a");
}

TEST(UnstableInput, FileWithoutReadPermissionIsLeftOut) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, which reads any file";
  ScratchDirectory dir;
  dir.write("good", "data");
  dir.write("locked", "secret");
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0), 0);
  RunResult r = runKavri(dir.path(), {"a.kv", "locked", "good"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "locked: Permission denied\n");
  EXPECT_EQ(dir.read("a.kv").substr(0, 19), "kavri -0\r\n4\tgood\r\n\x1a");
}

TEST(UnstableInput, FullDiskWhileListingOrFilteringFailsTheRun) {
  // A file size limit makes writes fail the way a full disk does (the end of the payload is
  // covered by the end-to-end tests).
  {
    // The x86 filter's staging file is the first to outgrow 4096 bytes.
    ScratchDirectory dir;
    dir.write("prog.exe", randomBytes(20000, 10));
    RunResult r = runKavri(dir.path(), {"a.kv", "prog.exe"}, "", "trap '' XFSZ; ulimit -f 8;");
    EXPECT_TRUE(std::regex_search(r.err, std::regex("kavri-tmp-[A-Za-z0-9]{6}: File too large\n"))) << r.err;
    expectFailedWithoutArchive(r, dir);
  }
  {
    // A header of more than 512 bytes.
    ScratchDirectory dir;
    std::vector<std::string> args = {"a.kv"};
    for (int i = 0; i < 20; ++i) {
      args.push_back("a_file_with_a_name_of_some_length_" + std::to_string(i));
      dir.write(args.back(), "x");
    }
    RunResult r = runKavri(dir.path(), args, "", "trap '' XFSZ; ulimit -f 1;");
    EXPECT_NE(r.err.find("a.kv: File too large\n"), std::string::npos) << r.err;
    expectFailedWithoutArchive(r, dir);
  }
}

TEST(UnstableInput, FullDiskWhileExtractingLeavesNoPartialFiles) {
  // A text file is extracted through the text decoder's staging file, which is written before
  // the output and fills the disk first.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "the keeper of the light " + std::to_string(i % 7) + "\n";
  ScratchDirectory dir;
  dir.write("notes.txt", text);
  RunResult create = runKavri(dir.path(), {"a.kv", "notes.txt"});
  ASSERT_EQ(create.status, 0);
  ASSERT_NE(create.out.find("(text)"), std::string::npos) << create.out;
  ScratchDirectory out;
  RunResult r = runKavri(out.path(), {dir.file("a.kv")}, "", "trap '' XFSZ; ulimit -f 8;");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_search(r.err, std::regex("kavri-vyk-[A-Za-z0-9]{6}: File too large\n"))) << r.err;
  EXPECT_NE(r.err.find("notes.txt: not completed, removed\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("extracted"), std::string::npos);
  EXPECT_FALSE(std::regex_search(r.out, totalsLine)) << r.out;
  EXPECT_TRUE(fs::is_empty(out.path())) << r.err;
}

}  // namespace
}  // namespace kavri
