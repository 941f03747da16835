/*
 * Runs the kavri program as a user would and checks its exit status, its messages, the bytes of
 * its archives and the files it leaves behind. Each test fills scratch directories, starts kavri
 * in one of them through runKavri, then looks at the RunResult and the disk. An archive name that
 * does not exist yet is created from the inputs; one that exists is read, and its entries are
 * compared with files already on disk or extracted where there are none. The order of runs within
 * a test therefore matters, and a fresh directory turns a comparison into an extraction.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <regex>

#include "support/kavri_runner.h"

namespace kavri {
namespace {

using testing::randomBytes;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;

// Time and memory change from run to run, so only their form is fixed: "Time 0.05 sec, memory 1234
// bytes" and an empty line would match.
const std::regex exitReport("Time [0-9]+\\.[0-9]{2} sec, memory [0-9]+ bytes\n\n$");

// Searches standard output only, so a run that fails with a message on standard error must still
// print its report here.
void expectExitReportLast(const RunResult& r) { EXPECT_TRUE(std::regex_search(r.out, exitReport)) << r.out; }

// Builds the expected archive header independently of the program. With option "0" and one entry a
// of size 1 it gives "kavri -0\r\n1\ta\r\n\x1a": the option line, a line of size, tab and name for
// each entry, and the 0x1a byte that ends the header.
std::string header(const std::string& option, const std::vector<std::pair<std::string, size_t>>& entries) {
  std::string h = "kavri -" + option + "\r\n";
  for (auto& [name, size] : entries) h += std::to_string(size) + "\t" + name + "\r\n";
  return h + "\x1a";
}

TEST(ArchiveEndToEnd, NoArgumentsPrintsUsageOnly) {
  ScratchDirectory dir;
  RunResult r = runKavri(dir.path(), {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("kavri "), 0u) << r.out;
  EXPECT_NE(r.out.find("\nCreate (the archive must not exist yet):\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nExit status: "), std::string::npos) << r.out;
  expectExitReportLast(r);
}

TEST(ArchiveEndToEnd, BadOptions) {
  ScratchDirectory dir;
  dir.write("f", "x");
  // A lone dash has no option character to show, so its message has a second space where "-x" has
  // the x. The 0x7f case expects a control character to come back unchanged.
  const std::pair<const char*, const char*> cases[] = {{"-", "Bad option -  (use -0 to -9)\n"},
                                                       {"-x", "Bad option -x (use -0 to -9)\n"},
                                                       {"-\x7f", "Bad option -\x7f (use -0 to -9)\n"}};
  for (auto& [option, message] : cases) {
    RunResult r = runKavri(dir.path(), {option, "a.kv", "f"});
    EXPECT_EQ(r.status, 1) << option;
    // The message first, the usage after it.
    EXPECT_EQ(r.err.substr(0, std::strlen(message) + 1), std::string(message) + "\n") << r.err;
    EXPECT_NE(r.err.find("\nCreate (the archive must not exist yet):\n"), std::string::npos) << r.err;
    expectExitReportLast(r);
    // The input f exists, so the bad option alone has to stop the archive from being created.
    EXPECT_FALSE(dir.exists("a.kv"));
  }
}

TEST(ArchiveEndToEnd, OptionWithTrailingCharactersUsesItsDigit) {
  ScratchDirectory dir;
  dir.write("f", "hello");
  ASSERT_EQ(runKavri(dir.path(), {"-37", "a.kv", "f"}).status, 0);
  // The option line is exactly 10 bytes with its CR LF, and only the 3 of "-37" may appear in it.
  EXPECT_EQ(dir.read("a.kv").substr(0, 10), "kavri -3\r\n");
}

TEST(ArchiveEndToEnd, EmptyArchiveIsHeaderAndOneFlushByte) {
  ScratchDirectory dir;
  RunResult r = runKavri(dir.path(), {"a.kv", "missing"});
  EXPECT_EQ(r.status, 1);  // a named input was left out
  EXPECT_NE(r.err.find("missing: not stored: "), std::string::npos);
  // With no entries the header is 11 bytes, and the flush byte makes 12. The run reports 36, so
  // the integrity record that is cut off here accounts for the other 24.
  EXPECT_EQ(testing::withoutIntegrityRecord(dir.read("a.kv")), std::string("kavri -0\r\n\x1a") + '\0');
  EXPECT_NE(r.out.find("0 -> 36\n"), std::string::npos) << r.out;

  // The archive exists now, so the same form of command reads it, and out1 is an output name that
  // no entry uses up.
  RunResult read = runKavri(dir.path(), {"a.kv", "out1"});
  EXPECT_EQ(read.status, 0);
  EXPECT_NE(read.out.find("No more files to extract\n36 -> 0\n"), std::string::npos) << read.out;
}

// Takes each option through three runs: create, compare in the same directory, and extract into an
// empty one. The inputs cover repetitive text, random bytes that hardly compress, and a file of no
// bytes.
TEST(ArchiveEndToEnd, CreateExtractAndCompareSeveralFiles) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of some text\n";
  std::string binary = randomBytes(40000, 7);
  dir.write("text.txt", text);
  dir.write("data.bin", binary);
  dir.write("empty", "");
  for (const char* option : {"-0", "-1", "-5"}) {
    // A new directory for each option, because an a.kv left by the previous option would be read
    // instead of created.
    ScratchDirectory work;
    work.write("text.txt", text);
    work.write("data.bin", binary);
    work.write("empty", "");
    RunResult c = runKavri(work.path(), {option, "a.kv", "text.txt", "data.bin", "empty"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find(std::to_string(text.size()) + "\ttext.txt: "), std::string::npos);
    expectExitReportLast(c);

    // With no names given and the inputs still in place, reading compares every entry and writes
    // nothing.
    RunResult same = runKavri(work.path(), {"a.kv"});
    EXPECT_EQ(same.status, 0);
    EXPECT_NE(same.out.find("data.bin: "), std::string::npos);
    size_t identical = 0;
    // Counts the matches; starting again at at + 1 steps past the one just found. All three files
    // must match, the empty one included.
    for (size_t at = same.out.find("identical  \n"); at != std::string::npos; at = same.out.find("identical  \n", at + 1))
      ++identical;
    EXPECT_EQ(identical, 3u) << same.out;

    ScratchDirectory out;
    std::string archive = work.file("a.kv");
    RunResult x = runKavri(out.path(), {archive});
    EXPECT_EQ(x.status, 0);
    EXPECT_EQ(out.read("text.txt"), text);
    EXPECT_EQ(out.read("data.bin"), binary);
    // Checked apart from the contents, so that an empty file that was never created is reported as
    // such.
    EXPECT_TRUE(out.exists("empty"));
    EXPECT_EQ(out.read("empty"), "");
  }
}

TEST(ArchiveEndToEnd, PerFileFiguresAndFlushByteAddUpToThePayload) {
  ScratchDirectory dir;
  dir.write("a", randomBytes(5000, 1));
  dir.write("b", std::string(3000, 'z'));
  RunResult r = runKavri(dir.path(), {"a.kv", "a", "b"});
  ASSERT_EQ(r.status, 0);
  // Picks up the coded size at the end of each file's line, which has three spaces before the line
  // feed. The total line, such as "0 -> 36", has none there, so it stays out of the sum.
  std::regex figure(" -> +([0-9]+)   \n");
  long sum = 0;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), figure), end; it != end; ++it) sum += std::stol((*it)[1]);
  std::string archive = testing::withoutIntegrityRecord(dir.read("a.kv"));
  // The first 0x1a ends the header, since the names a and b and their sizes hold no such byte.
  // Later ones belong to the payload and do not matter.
  size_t payload = archive.size() - (archive.find('\x1a') + 1);
  // The added 1 is the flush byte, which belongs to no file's figure.
  EXPECT_EQ(static_cast<size_t>(sum + 1), payload);
}

TEST(ArchiveEndToEnd, ComparisonReportsFirstDifferenceOrLongerFile) {
  ScratchDirectory dir;
  dir.write("f", "abcdef");
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "f"}).status, 0);
  // The archive holds "abcdef" throughout and only the file on disk changes. Offsets count from 0
  // and bytes print as decimal values: in "abXdef" offset 2 has X, 88, against c, 99. Where the
  // file ends early its side shows -1, so "abc" differs at 3 against d, 100.
  struct Case {
    std::string onDisk;
    std::string expected;
  } cases[] = {{"abcdef", "f: identical  \n"},
               {"abXdef", "f: differ at 2: file=88 archive=99\n"},
               {"abc", "f: differ at 3: file=-1 archive=100\n"},
               {"abcdefgh", "f: file is longer\n"}};
  for (const Case& c : cases) {
    dir.write("f", c.onDisk);
    RunResult r = runKavri(dir.path(), {"a.kv"});
    // A difference is a result, not a failure, so the status stays 0.
    EXPECT_EQ(r.status, 0);
    // The 6 is the size stored in the archive, whatever the length of the file on disk.
    EXPECT_NE(r.out.find("6\t" + c.expected), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("f"), c.onDisk);  // comparing never writes
  }
}

TEST(ArchiveEndToEnd, OutputNamesReplaceStoredNamesInOrder) {
  ScratchDirectory dir;
  dir.write("one", "1111");
  dir.write("two", "2222");
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "one", "two"}).status, 0);
  ScratchDirectory out;
  // Names are matched to entries by position. The second equals its stored name, so its line has
  // no arrow; the third has no entry left and must not create a file.
  RunResult r = runKavri(out.path(), {dir.file("a.kv"), "first", "two", "third"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("4\tone -> first: extracted  \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("4\ttwo: extracted  \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No more files to extract\n"), std::string::npos);
  EXPECT_EQ(out.read("first"), "1111");
  EXPECT_EQ(out.read("two"), "2222");
  EXPECT_FALSE(out.exists("third"));
}

TEST(ArchiveEndToEnd, NamesFromStandardInput) {
  ScratchDirectory dir;
  dir.write("a", "A");
  dir.write("b", "BB");
  dir.write("c", "CCC");
  dir.write("d", "DDDD");
  // Each input is piped to a run that names only a new archive. The CR before a line feed is
  // dropped, so "\r\n" alone also counts as the empty line that ends the list; the end of input
  // ends it as well.
  struct Case {
    std::string input;
    std::vector<std::string> stored;
  } cases[] = {{"a\r\nb\n", {"a", "b"}},
               {"a\nb", {"a"}},  // a last line without LF is ignored
               {"a\n\nc\n", {"a"}},  // an empty line ends the list
               {"c\r\nd\r\n\r\n", {"c", "d"}}};
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs an archive name not used before, or the run would read the earlier archive
    // and never ask for names.
    std::string archive = "s" + std::to_string(n++) + ".kv";
    RunResult r = runKavri(dir.path(), {archive}, c.input);
    ASSERT_EQ(r.status, 0) << c.input;
    EXPECT_EQ(r.out.rfind("Enter names of files to compress, followed by blank line\n", 0), 0u);
    std::vector<std::pair<std::string, size_t>> entries;
    for (auto& name : c.stored) entries.push_back({name, dir.read(name).size()});
    // Only the header's length is compared, as the payload follows it.
    EXPECT_EQ(dir.read(archive).substr(0, header("0", entries).size()), header("0", entries));
  }
}

TEST(ArchiveEndToEnd, UnreadableFileIsLeftOutAndOthersStored) {
  ScratchDirectory dir;
  dir.write("good", "data");
  RunResult r = runKavri(dir.path(), {"a.kv", "nothere", "good"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nothere: not stored: No such file or directory\n"), std::string::npos) << r.err;
  // The 19 bytes are 10 for the option line, 8 for the entry of good and 1 for the 0x1a. The
  // missing file leaves no trace in the header.
  EXPECT_EQ(dir.read("a.kv").substr(0, 19), "kavri -0\r\n4\tgood\r\n\x1a");
}

TEST(ArchiveEndToEnd, ExistingNonArchiveIsNeverOverwritten) {
  ScratchDirectory dir;
  // The last two are near misses: one has the word but no option, the other a letter where the
  // digit belongs. The empty file shows that mere existence rules out creating an archive there.
  const char* contents[] = {"just some text\n", "", "kavri\n", "kavri -x\r\n"};
  for (const char* content : contents) {
    dir.write("notes", content);
    RunResult r = runKavri(dir.path(), {"notes", "other"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "notes: not a kavri file\n");
    EXPECT_EQ(dir.read("notes"), content);
    expectExitReportLast(r);
  }
}

TEST(ArchiveEndToEnd, IncompleteAndDamagedArchives) {
  ScratchDirectory dir;
  // Has an entry line but no 0x1a, so the header never ends.
  dir.write("h.kv", "kavri -0\r\n5\tx\r\n");
  RunResult r = runKavri(dir.path(), {"h.kv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Archive h.kv is incomplete\n");
  expectExitReportLast(r);

  // A payload cut short is found out at once; one replaced by noise, without a record to check
  // it against, decodes to wrong data, but it never fails or hangs.
  dir.write("f", randomBytes(3000, 3));
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "f"}).status, 0);
  std::string archive = dir.read("a.kv");
  size_t payload = archive.find('\x1a') + 1;
  // Random input hardly shrinks, so 100 bytes are far less than the 3000 byte file needs.
  dir.write("cut.kv", archive.substr(0, payload + 100));
  dir.write("noise.kv", archive.substr(0, payload) + randomBytes(500, 9));
  ScratchDirectory out;
  RunResult cut = runKavri(out.path(), {dir.file("cut.kv"), "restored"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("cut.kv: archive is truncated\n"), std::string::npos) << cut.err;
  EXPECT_FALSE(out.exists("restored"));
  RunResult noise = runKavri(out.path(), {dir.file("noise.kv"), "restored"});
  EXPECT_EQ(noise.status, 1) << noise.err;

  // Sizes that are negative or do not fit in 32 bits are a damaged header.
  dir.write("big.kv", header("0", {{"x", 0}}).substr(0, 10) + "99999999999\tx\r\n\x1a" + std::string(4, '\0'));
  RunResult big = runKavri(dir.path(), {"big.kv"});
  EXPECT_EQ(big.status, 1);
  EXPECT_NE(big.err.find("big.kv: damaged header, entry 1\n"), std::string::npos) << big.err;
  EXPECT_FALSE(dir.exists("x"));
}

TEST(ArchiveEndToEnd, UnsafeStoredNamesAreNotWritten) {
  ScratchDirectory dir;
  ScratchDirectory outside;
  dir.write("f", "payload");
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "f"}).status, 0);
  // Hand-made headers in front of the payload alone, as in an archive without a record.
  std::string archive = testing::withoutIntegrityRecord(dir.read("a.kv"));
  std::string payload = archive.substr(archive.find('\x1a') + 1);
  // An absolute path, a climb out at once, a climb hidden behind a directory, a drive letter and a
  // network share. The backslash and drive forms are refused although they would be ordinary file
  // names on Linux.
  const std::string names[] = {outside.file("abs"), "../escaped", "sub/../../escaped", "C:evil", "\\\\server\\share"};
  ScratchDirectory work;
  for (const std::string& name : names) {
    // The 7 has to stay the length of "payload", since the coded bytes are reused unchanged behind
    // each new name.
    work.write("h.kv", "kavri -0\r\n7\t" + name + "\r\n\x1a" + payload);
    RunResult r = runKavri(work.path(), {"h.kv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(name + ": unsafe name\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("skipped    \n"), std::string::npos);
  }
  EXPECT_FALSE(outside.exists("abs"));
  // Both names that climb with ".." would land here, in the parent of the work directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(work.path()).parent_path() / "escaped"));

  // A safe relative name gets its directories; a symbolic link on the way is not followed.
  work.write("d.kv", "kavri -0\r\n7\tnew/dir/f\r\n\x1a" + payload);
  RunResult nested = runKavri(work.path(), {"d.kv"});
  // A missing integrity record is only remarked on; the run still succeeds.
  EXPECT_EQ(nested.status, 0) << nested.err;
  EXPECT_NE(nested.err.find("d.kv: no integrity record"), std::string::npos) << nested.err;
  EXPECT_EQ(work.read("new/dir/f"), "payload");
  ASSERT_EQ(symlink(outside.path().c_str(), work.file("link").c_str()), 0);
  work.write("l.kv", "kavri -0\r\n7\tlink/f\r\n\x1a" + payload);
  RunResult viaLink = runKavri(work.path(), {"l.kv"});
  EXPECT_NE(viaLink.out.find("skipped    \n"), std::string::npos);
  // Following the link would have put the file here, as link/f.
  EXPECT_FALSE(outside.exists("f"));
  // A dangling link in place of the output is not followed either.
  ASSERT_EQ(symlink(outside.file("target").c_str(), work.file("dangling").c_str()), 0);
  work.write("g.kv", "kavri -0\r\n7\tdangling\r\n\x1a" + payload);
  RunResult dangling = runKavri(work.path(), {"g.kv"});
  EXPECT_NE(dangling.out.find("skipped    \n"), std::string::npos) << dangling.out;
  EXPECT_EQ(dangling.status, 1);
  // The target was never created, so opening the output through the link would have made it
  // outside the work directory.
  EXPECT_FALSE(outside.exists("target"));
}

TEST(ArchiveEndToEnd, NamesThatWouldBreakTheHeaderAreLeftOut) {
  ScratchDirectory dir;
  // Entry lines of 510 characters read back whole; 511 would not. File name parts stay short.
  std::string nested = std::string(200, 'd') + "/" + std::string(200, 'e');
  std::filesystem::create_directories(dir.file(nested));
  // The directories take 401 characters and a slash 1, which leaves 106 for the last part: 508 in
  // all. With the size "1" and a tab the entry line is 510, and the m added below makes it 511.
  std::string fits = nested + "/" + std::string(508 - nested.size() - 1, 'n');
  std::string tooLong = fits + "m";
  dir.write("ok", "1");
  // A line feed in a name would end its entry line early and turn the rest into a line of its own.
  dir.write("bad\nname", "2");
  dir.write(fits, "3");
  dir.write(tooLong, "4");
  const std::string& fitsPath = fits;
  const std::string& tooLongPath = tooLong;
  ASSERT_EQ(std::to_string(1).size() + 1 + fitsPath.size(), 510u);
  RunResult r = runKavri(dir.path(), {"a.kv", "bad\nname", tooLongPath, fitsPath, "ok"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("bad\nname: not stored: the name cannot be stored"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(tooLongPath + ": not stored: the name cannot be stored"), std::string::npos) << r.err;
  // 10 bytes of option line, 512 for the long entry with its CR LF, then 6 for ok and 1 for the
  // 0x1a.
  EXPECT_EQ(dir.read("a.kv").substr(0, 10 + 512 + 7), "kavri -0\r\n1\t" + fitsPath + "\r\n1\tok\r\n\x1a");
  ScratchDirectory out;
  // Short output names avoid creating the long path again; they also show that the stored order is
  // that of the command line.
  RunResult x = runKavri(out.path(), {dir.file("a.kv"), "first", "second"});
  EXPECT_EQ(out.read("first"), "3");
  EXPECT_EQ(out.read("second"), "1");
}

TEST(ArchiveEndToEnd, SizesOfTwoGigabytesOrMoreLeaveNoArchive) {
  // Sparse files: only their sizes are taken before the run stops.
  ScratchDirectory dir;
  std::error_code error;
  for (const char* name : {"a", "b"}) {
    dir.write(name, "");
    // Each file has 1153433600 bytes, below the limit of 2147483648, but the two make 2306867200.
    // The refusal must therefore come from the sum.
    std::filesystem::resize_file(dir.file(name), 1100u << 20, error);
    if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
  }
  RunResult r = runKavri(dir.path(), {"big.kv", "a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "File sizes must total less than 2 gigabytes\n");
  size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator(); ++it) ++entries;
  EXPECT_EQ(entries, 2u);  // neither the archive nor its staging file
}

TEST(ArchiveEndToEnd, WriteErrorsFailTheRun) {
  // A file size limit makes writes fail the way a full disk does.
  const std::string limit = "trap '' XFSZ; ulimit -f 8;";  // 4096 bytes
  ScratchDirectory dir;
  // Random bytes keep the archive well above the 4096 byte limit, which compressible text might
  // not reach.
  dir.write("f", randomBytes(20000, 5));
  RunResult create = runKavri(dir.path(), {"a.kv", "f"}, "", limit);
  EXPECT_EQ(create.status, 1);
  EXPECT_NE(create.err.find("a.kv: cannot write: File too large\n"), std::string::npos) << create.err;
  expectExitReportLast(create);
  EXPECT_FALSE(dir.exists("a.kv"));

  // Created without the limit, as the extraction needs a whole archive to read.
  ASSERT_EQ(runKavri(dir.path(), {"b.kv", "f"}).status, 0);
  ScratchDirectory out;
  RunResult extract = runKavri(out.path(), {dir.file("b.kv")}, "", limit);
  EXPECT_EQ(extract.status, 1);
  EXPECT_NE(extract.err.find("f: cannot write: File too large\n"), std::string::npos) << extract.err;
  EXPECT_EQ(extract.out.find("extracted"), std::string::npos);
  EXPECT_FALSE(out.exists("f"));  // the partial output is removed
}

}  // namespace
}  // namespace kavri
