/*
 * Runs the kavri program in scratch directories and checks what a user sees: exit status,
 * messages, listings, and the files stored and restored. Most tests build a small tree, create an
 * archive from it, read the names out of its header and then extract into a second directory to
 * compare contents. The later tests compare whole archives byte for byte, between copies of the
 * program installed in different places and between thread counts. Files compared that way must
 * keep their times and modes between runs, because the archive records them.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/kavri_runner.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::randomBytes;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;

// The newline in front makes the heading count only where it starts a line.
const char* const usageStart = "\nCreate (the archive must not exist yet):\n";

// Skips the first line, then takes the text between the tab and the CR LF of each row until the
// 0x1A. In "kavri -0\r\n4\tgood\r\n\x1a" the rows start at 10, the tab is at 11 and the CR at 16,
// so the name is the 4 characters from 12; the next row would start at 18, where the 0x1A stops
// the loop. It needs a complete header with that end mark.
std::vector<std::string> headerNames(const std::string& archive) {
  std::vector<std::string> names;
  size_t end = archive.find('\x1a');
  size_t line = archive.find("\r\n") + 2;
  while (line < end) {
    size_t next = archive.find("\r\n", line);
    names.push_back(archive.substr(archive.find('\t', line) + 1, next - archive.find('\t', line) - 1));
    line = next + 2;
  }
  return names;
}

TEST(Usability, HelpVersionAndBadCommandLines) {
  ScratchDirectory dir;
  dir.write("f", "x");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // a part of standard output
    const char* err;  // the start of standard error ("" for none at all)
  };
  const Case cases[] = {
      {{"--help"}, 0, usageStart, ""},
      {{"-h"}, 0, "\nExit status: 0 when the run completed", ""},
      {{"--version"}, 0, "\narchive format 1, integrity record version 1\n", ""},
      {{"-z", "a.kv", "f"}, 1, "", "Bad option -z (use -0 to -9)\n\nkavri "},
      {{"--lsit", "a.kv"}, 1, "", "Bad option --lsit\n"},
      {{"-t2", "a.kv"}, 1, "", "Bad option -t2 (-t tests an archive"},
      {{"-T", "a.kv", "f"}, 1, "", "Option -T needs a number of threads from 1 up, not a.kv\n"},
      {{"-l"}, 1, "", "No archive name given\n"},
      {{"-l", "missing.kv"}, 1, "", "missing.kv: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    RunResult r = runKavri(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.args.front();
    // An empty expected text is found at position 0 of any string, so the rows with "" here ask
    // nothing of standard output.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args.front() << "\n" << r.out;
    // Since a search for "" always succeeds, a run that must print no error is compared for
    // equality instead.
    if (*c.err == '\0')
      EXPECT_EQ(r.err, "") << c.args.front();
    else
      EXPECT_EQ(r.err.find(c.err), 0u) << c.args.front() << "\n" << r.err;
    // A malformed command line must also bring up the usage text; the rows with -l are exempt from
    // this check.
    if (c.status == 1 && c.args.front() != "-l") {
      EXPECT_NE(r.err.find(usageStart), std::string::npos) << r.err;
    }
    EXPECT_FALSE(dir.exists("a.kv"));
  }
}

TEST(Usability, ListingReadsTheHeader) {
  ScratchDirectory dir;
  dir.write("one.txt", std::string(3000, 'a'));
  dir.write("two.bin", randomBytes(500, 3));
  ASSERT_EQ(chmod(dir.file("one.txt").c_str(), 0751), 0);
  // UTIME_OMIT leaves the access time alone, so only the modification time is set. The chmod that
  // follows does not disturb it.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 5}};  // 2023-11-14 22:13:20 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, dir.file("two.bin").c_str(), times, 0), 0);
  ASSERT_EQ(chmod(dir.file("two.bin").c_str(), 0600), 0);
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "one.txt", "two.bin"}).status, 0);
  // The listing shows local time, so the zone is fixed to get the same text on every machine.
  RunResult r = runKavri(dir.path(), {"-l", "a.kv"}, "", "TZ=UTC0; export TZ;");
  EXPECT_EQ(r.status, 0) << r.err;
  // one.txt carries the time at which the test wrote it, so only the shape of its date is checked,
  // while two.bin must show the time set above. Mode 0751 reads as rwxr-x--x.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^      3000  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}  -rwxr-x--x  one\\.txt\n"
                                                  "       500  2023-11-14 22:13:20  -rw-------  two\\.bin\n")))
      << r.out;
  long long size = static_cast<long long>(fs::file_size(dir.file("a.kv")));
  EXPECT_NE(r.out.find("3500 bytes in 2 files, archive " + std::to_string(size) + " bytes ("), std::string::npos) << r.out;

  // Only the header is read: a payload cut off still lists, and a file without its 0x1A says so.
  std::string archive = dir.read("a.kv");
  dir.write("cut.kv", archive.substr(0, archive.find('\x1a') + 1));
  RunResult cut = runKavri(dir.path(), {"-l", "cut.kv"});
  EXPECT_EQ(cut.status, 0);
  // Cut right behind the 0x1A, the archive lists sizes and names but no dates or permissions:
  // those come from bytes after the header, and their absence is no error.
  EXPECT_TRUE(std::regex_search(cut.out, std::regex("^      3000  one\\.txt\n       500  two\\.bin\n"))) << cut.out;
  dir.write("open.kv", archive.substr(0, archive.find('\x1a')));
  RunResult open = runKavri(dir.path(), {"-l", "open.kv"});
  EXPECT_EQ(open.status, 1);
  EXPECT_EQ(open.err, "Archive open.kv is incomplete\n");
  dir.write("notes", "just text\n");
  RunResult notes = runKavri(dir.path(), {"--list", "notes"});
  EXPECT_EQ(notes.status, 1);
  EXPECT_EQ(notes.err, "notes: not a kavri file\n");
}

TEST(Usability, DirectoryTreeRoundTrip) {
  ScratchDirectory dir;
  fs::create_directories(dir.file("tree/sub/deeper"));
  fs::create_directories(dir.file("tree/empty"));
  dir.write("tree/b.txt", "bee\n");
  dir.write("tree/a-c", randomBytes(3000, 1));
  dir.write("tree/sub/x", "x");
  dir.write("tree/sub/deeper/y.sh", "#!/bin/sh\necho y\n");
  dir.write("outside", "not in the tree");
  fs::create_symlink(dir.file("outside"), dir.file("tree/link"));
  ASSERT_EQ(mkfifo(dir.file("tree/fifo").c_str(), 0600), 0);

  struct Stamp {
    const char* name;
    mode_t mode;
    mode_t restored;  // setuid and setgid are never restored
    time_t seconds;
    long nanoseconds;
  };
  const Stamp stamps[] = {{"tree/sub/deeper/y.sh", 0755, 0755, 1600000000, 123456789},
                          {"tree/sub/x", 0640, 0640, 1000000000, 0},
                          {"tree/b.txt", 04754, 0754, 1700000000, 999999999}};
  // The stamps go on after the contents are written, since a later write would change the
  // modification time again.
  for (const Stamp& s : stamps) {
    ASSERT_EQ(chmod(dir.file(s.name).c_str(), s.mode), 0);
    struct timespec times[2] = {{0, UTIME_OMIT}, {s.seconds, s.nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file(s.name).c_str(), times, 0), 0);
  }

  // The second argument lies inside the first, so the files under tree/sub are reached twice.
  RunResult r = runKavri(dir.path(), {"a.kv", "tree/", "tree/sub"});
  // A link or a fifo met during a walk is reported below but does not change the exit status.
  EXPECT_EQ(r.status, 0) << r.err;
  // Byte order of the whole path ("-" before "/"); files reached twice are stored once.
  const std::vector<std::string> expected = {"tree/a-c", "tree/b.txt", "tree/sub/deeper/y.sh", "tree/sub/x"};
  // Comparing the full list also shows that the empty directory gets no row and that the link's
  // target is not stored.
  EXPECT_EQ(headerNames(dir.read("a.kv")), expected);
  EXPECT_NE(r.err.find("tree/link: not stored: a symbolic link, not followed\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("tree/fifo: not stored: not a regular file\n"), std::string::npos) << r.err;

  ScratchDirectory out;
  RunResult x = runKavri(out.path(), {dir.file("a.kv")}, "", "umask 0;");
  EXPECT_EQ(x.status, 0) << x.err;
  for (const std::string& name : expected) EXPECT_EQ(out.read(name), dir.read(name)) << name;
  EXPECT_FALSE(out.exists("tree/link"));
  // The umask of the test run (0 here) would limit the permission bits of a user other than root.
  for (const Stamp& s : stamps) {
    struct stat info;
    ASSERT_EQ(stat(out.file(s.name).c_str(), &info), 0);
    // The mask keeps the setuid, setgid and sticky bits in the comparison, so 04754 coming back
    // with its setuid bit would fail against 0754.
    EXPECT_EQ(info.st_mode & 07777, s.restored) << s.name;
    EXPECT_EQ(info.st_mtim.tv_sec, s.seconds) << s.name;
    EXPECT_EQ(info.st_mtim.tv_nsec, s.nanoseconds) << s.name;
  }
}

TEST(Usability, NamesLoseTheirRootAndParents) {
  ScratchDirectory dir;
  fs::create_directories(dir.file("work/sub"));
  dir.write("up.txt", "from above");
  dir.write("work/sub/f", "f");
  std::string absolute = dir.file("up.txt");
  // One file is named twice, by its absolute path and through "..", and the run starts in work so
  // that "../up.txt" reaches it.
  RunResult r = runKavri(dir.file("work"), {"a.kv", absolute, "../up.txt", "sub/../sub/f", "sub/f", ".."});
  EXPECT_EQ(r.status, 1);  // the name with ".." inside was left out
  EXPECT_EQ(r.err.find("removing leading '/' from names\n"), 0u) << r.err;
  EXPECT_NE(r.err.find("removing leading '../' from names\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sub/../sub/f: not stored: a name with \"..\" inside would not extract\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("..: not stored: nothing of the name is left to store\n"), std::string::npos) << r.err;
  // Files named directly are stored once for each distinct name they end up with, so up.txt
  // appears under two names. Both are relative, which is why they extract below the new directory.
  const std::vector<std::string> expected = {absolute.substr(1), "up.txt", "sub/f"};
  EXPECT_EQ(headerNames(dir.read("work/a.kv")), expected);

  ScratchDirectory out;
  EXPECT_EQ(runKavri(out.path(), {dir.file("work/a.kv")}).status, 0);
  EXPECT_EQ(out.read(absolute.substr(1)), "from above");
  EXPECT_EQ(out.read("up.txt"), "from above");
}

// Walks are told apart by the file they reach, not by the name it is stored under.
TEST(Usability, WalksStoreEachFileOnce) {
  ScratchDirectory dir;
  fs::create_directories(dir.file("src"));
  fs::create_directories(dir.file("work/src"));
  dir.write("src/f", "outer");
  dir.write("work/src/f", "inner");
  // The first walk reaches the outer directory; the other three are spellings of the inner one and
  // add its file only once.
  RunResult r = runKavri(dir.file("work"), {"a.kv", "../src", "src", "./src", "src/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(headerNames(dir.read("work/a.kv")), (std::vector<std::string>{"src/f", "src/f"}));
  ScratchDirectory out;
  // Both rows are called src/f, so extraction is given new names, which are matched to the stored
  // files in order.
  EXPECT_EQ(runKavri(out.path(), {dir.file("work/a.kv"), "outer", "inner"}).status, 0);
  EXPECT_EQ(out.read("outer"), "outer");
  EXPECT_EQ(out.read("inner"), "inner");
}

TEST(Usability, TheArchiveNeverStoresItself) {
  ScratchDirectory dir;
  fs::create_directories(dir.file("d"));
  dir.write("d/f", "data");
  // The archive is met in two ways here, as a typed name and again in the walk of d, and neither
  // may put it in the header.
  RunResult typed = runKavri(dir.path(), {"d/a.kv", "d/a.kv", "d"});
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(headerNames(dir.read("d/a.kv")), std::vector<std::string>{"d/f"});
  EXPECT_NE(typed.err.find("d/a.kv: is the archive being written, not stored\n"), std::string::npos) << typed.err;

  // Names may also come on standard input, ended by an empty line. "./b.kv" is spelled differently
  // from the archive argument, so comparing the two texts would not be enough to recognise it.
  RunResult piped = runKavri(dir.path(), {"b.kv"}, "./b.kv\nd/f\n\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(headerNames(dir.read("b.kv")), std::vector<std::string>{"d/f"});
  EXPECT_NE(piped.err.find("./b.kv: is the archive being written, not stored\n"), std::string::npos) << piped.err;
}

TEST(Usability, DirectoryOptionQuietAndMessages) {
  ScratchDirectory dir;
  fs::create_directories(dir.file("src/lib"));
  fs::create_directories(dir.file("dest"));
  dir.write("src/lib/code.c", "int main(void) { return 0; }\n");
  dir.write("src/empty", "");
  // -C changes where the input names are looked up, not where the archive goes: a.kv is read back
  // from the starting directory. Extraction below follows the same rule, finding a.kv there and
  // writing into dest.
  RunResult c = runKavri(dir.path(), {"-C", "src", "a.kv", "lib", "empty"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(headerNames(dir.read("a.kv")), (std::vector<std::string>{"lib/code.c", "empty"}));
  EXPECT_EQ(c.out.find("filter"), std::string::npos) << c.out;  // an empty file needs no explanation

  RunResult q = runKavri(dir.path(), {"-q", "-C", "dest", "a.kv"});
  EXPECT_EQ(q.status, 0) << q.err;
  // The match covers the whole output, so with -q nothing but the closing report may be printed.
  EXPECT_TRUE(std::regex_match(q.out, std::regex("Time [0-9]+\\.[0-9]{2} sec, memory [0-9]+ bytes\n\n"))) << q.out;
  EXPECT_EQ(dir.read("dest/lib/code.c"), dir.read("src/lib/code.c"));
  EXPECT_TRUE(dir.exists("dest/empty"));

  RunResult missing = runKavri(dir.path(), {"-C", "nowhere", "a.kv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "nowhere: cannot work in this directory: No such file or directory\n");
  RunResult folder = runKavri(dir.path(), {"src", "x"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "src: is a directory, not an archive\n");
}

TEST(Usability, NoProgressFiguresWhenOutputIsNotATerminal) {
  ScratchDirectory dir;
  dir.write("big", randomBytes(100000, 4));
  RunResult r = runKavri(dir.path(), {"a.kv", "big"});
  ASSERT_EQ(r.status, 0);
  // The original is still in place, so this run compares it with the archive and reports it as
  // identical.
  RunResult x = runKavri(dir.path(), {"a.kv"});
  ASSERT_EQ(x.status, 0);
  // Progress figures are overwritten with backspaces, so a single one in the captured output would
  // show that they were printed.
  EXPECT_EQ(r.out.find('\b'), std::string::npos) << r.out;
  EXPECT_EQ(x.out.find('\b'), std::string::npos) << x.out;
  EXPECT_NE(r.out.find("100000\tbig:  -> "), std::string::npos) << r.out;
  EXPECT_NE(x.out.find("100000\tbig: identical  \n"), std::string::npos) << x.out;
}

}  // namespace
}  // namespace kavri

namespace kavri {
namespace {

// Installed as bin/kavri with share/kavri/Lexavorn/, the program writes the archive the build
// (with Lexavorn/ beside it) writes; a copy without any dictionary folder writes another.
TEST(Usability, InstalledProgramFindsItsDictionaries) {
  ScratchDirectory dir;
  fs::path binary = KAVRI_BINARY;
  fs::path shipped = binary.parent_path() / "Lexavorn";
  if (!fs::exists(shipped / "vyk-en.dic")) GTEST_SKIP() << "no dictionaries beside the build";
  fs::create_directories(dir.file("prefix/bin"));
  fs::create_directories(dir.file("prefix/share/kavri"));
  fs::create_directories(dir.file("alone"));
  fs::copy_file(binary, dir.file("prefix/bin/kavri"));
  fs::copy_file(binary, dir.file("alone/kavri"));
  fs::copy(shipped, dir.file("prefix/share/kavri/Lexavorn"), fs::copy_options::recursive);
  std::string text;
  for (int i = 0; i < 300; ++i) text += "the words of this sentence are found in every English dictionary\n";
  dir.write("story.txt", text);
  // Runs the copy of the program at the given path on story.txt and returns the archive's bytes.
  // All copies read the same file, so a difference can only come from the program's surroundings.
  auto archive = [&](const std::string& program, const std::string& name) {
    std::string command = "cd '" + dir.path() + "' && '" + program + "' " + name + " story.txt > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir.read(name);
  };
  std::string built = archive(binary.string(), "built.kv");
  EXPECT_EQ(archive(dir.file("prefix/bin/kavri"), "installed.kv"), built);
  // This also shows that the dictionaries matter for this text; without a difference here, the
  // equality above would prove nothing about finding them.
  EXPECT_NE(archive(dir.file("alone/kavri"), "alone.kv"), built);

  // A folder beside the installed program now comes first, with a main dictionary of other
  // content (its last two words swapped): extraction takes the installed copies, whose content
  // the archive's record names.
  fs::copy(shipped, dir.file("prefix/bin/Lexavorn"), fs::copy_options::recursive);
  std::string words = testing::readFile(dir.file("prefix/bin/Lexavorn/vyk-en.dic"));
  // Searching from size - 2 steps over the final newline. In "a\nb\nc\n" last is 3 and before is
  // 1, so the pieces "a\n", "c\n" and "b\n" are joined: same length, other content.
  size_t last = words.rfind('\n', words.size() - 2), before = words.rfind('\n', last - 1);
  words = words.substr(0, before + 1) + words.substr(last + 1) + words.substr(before + 1, last - before);
  testing::writeFile(dir.file("prefix/bin/Lexavorn/vyk-en.dic"), words);
  fs::create_directories(dir.file("out"));
  // Extraction runs in a directory of its own, so that story.txt is really restored and not
  // compared with the original.
  std::string command = "cd '" + dir.file("out") + "' && '" + dir.file("prefix/bin/kavri") + "' ../installed.kv > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.read("out/story.txt"), text);
}

}  // namespace
}  // namespace kavri

namespace kavri {
namespace {

// -T sets the model threads; the archive is the same with any number of them.
TEST(Usability, ThreadCountLeavesTheArchiveAsItIs) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 0; i < 400; ++i) text += "record " + std::to_string(i * 7919 % 1000) + " of the thread check\n";
  dir.write("f.txt", text);
  dir.write("g.bin", randomBytes(6000, 11));
  // No -T here, so the default thread count is what the run with two threads is compared with.
  ASSERT_EQ(runKavri(dir.path(), {"-1", "one.kv", "f.txt", "g.bin"}).status, 0);
  RunResult r = runKavri(dir.path(), {"-T", "2", "-1", "two.kv", "f.txt", "g.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("one.kv"), dir.read("two.kv"));  // the same files, times and modes too
  ScratchDirectory out;
  // The long form of the option, with a count other than the one used for creating: an archive is
  // not tied to the number of threads that wrote it.
  EXPECT_EQ(runKavri(out.path(), {"--threads=3", dir.file("two.kv")}).status, 0);
  EXPECT_EQ(out.read("f.txt"), text);
}

}  // namespace
}  // namespace kavri
