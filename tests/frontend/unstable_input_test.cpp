// Creating an archive while its inputs change, cannot be read, or the disk fills up: a run that
// cannot store what its header promises says so, ends with status 1 and leaves no archive that a
// later run would read as complete. Extracting onto a full disk leaves no partial file either.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <regex>
#include <string>

#include "support/kavri_child.h"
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
  EXPECT_FALSE(dir.exists("a.kv"));
  // Neither the staged archive nor a filter's scratch file is left.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind("kavri-", 0), 0u) << entry.path();
}

// Runs "kavri a.kv" with the name of file on standard input and change run between the moment
// the size of the file has been taken and the moment its bytes are read: kavri sizes each name
// as it reads it (the close of the file says when), then waits for the next name, and stores the
// files only after the empty line that ends the list.
RunResult runWithChangeBetweenSizeAndStore(const ScratchDirectory& dir, const std::string& file,
                                           const std::string& change) {
  int watcher = inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watcher, 0);
  EXPECT_GE(inotify_add_watch(watcher, dir.file(file).c_str(), IN_CLOSE_NOWRITE), 0);
  testing::KavriChild kavri(dir.path(), {"a.kv"});
  kavri.write(file + "\n");
  alignas(inotify_event) char event[sizeof(inotify_event) + 256];
  EXPECT_GT(read(watcher, event, sizeof event), 0);
  close(watcher);
  EXPECT_EQ(std::system(("cd '" + dir.path() + "' && " + change).c_str()), 0) << change;
  kavri.write("\n");
  return kavri.finish();
}

TEST(UnstableInput, FileThatShrinksVanishesOrTurnsIntoADirectoryFailsTheRun) {
  struct Case {
    std::string file;
    std::string change;
    std::string message;
  } cases[] = {
      {"f", "truncate -s 100 f", "f: file changed while it was being stored\n"},
      {"prog.exe", "truncate -s 100 prog.exe", "prog.exe: file changed while it was being stored\n"},  // x86 path
      {"f", "rm f", "f: cannot read: No such file or directory\n"},
      {"f", "rm f && mkdir f", "f: cannot read: Is a directory\n"},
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
  fs::create_directory(dir.file("folder"));  // walked: nothing in it to store
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);  // never opened: that would wait for a writer
  RunResult r = runKavri(dir.path(), {"a.kv", "folder", "pipe", "/dev/null", "missing", "good"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "pipe: not stored: not a regular file\n"
            "removing leading '/' from names\n"
            "/dev/null: not stored: not a regular file\n"
            "missing: not stored: No such file or directory\n");
  EXPECT_EQ(dir.read("a.kv").substr(0, 19), "kavri -0\r\n4\tgood\r\n\x1a");
}

TEST(UnstableInput, FileWithoutReadPermissionIsLeftOut) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root, which reads any file";
  ScratchDirectory dir;
  dir.write("good", "data");
  dir.write("locked", "secret");
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0), 0);
  RunResult r = runKavri(dir.path(), {"a.kv", "locked", "good"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "locked: not stored: Permission denied\n");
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
    EXPECT_TRUE(std::regex_search(r.err, std::regex("kavri-tmp-[A-Za-z0-9]{6}: cannot write: File too large\n"))) << r.err;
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
    EXPECT_NE(r.err.find("a.kv: cannot write: File too large\n"), std::string::npos) << r.err;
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
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("notes.txt: cannot be restored: kavri-vyk-[A-Za-z0-9]{6}: cannot write: File too large\n")))
      << r.err;
  EXPECT_EQ(r.out.find("extracted"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(out.path())) << r.err;
}

}  // namespace
}  // namespace kavri
