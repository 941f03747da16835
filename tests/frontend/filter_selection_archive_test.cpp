/*
 * Runs kavri on small files, reads from its listing which of them went through the x86 or text
 * filter, and checks that they come back unchanged. Inputs are archived in one scratch directory
 * and extracted in a second one. That separation matters, because a run beside files of the stored
 * names compares them instead of extracting. Empty inputs, leftover files and a damaged text
 * stream are covered too.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/kavri_runner.h"

namespace kavri {
namespace {

using testing::readFile;
using testing::RunResult;
using testing::runKavri;
using testing::ScratchDirectory;

std::string x86Code() { return readFile(std::string(KAVRI_SOURCE_DIR) + "/tests/filter/fixtures/x86_sample.bin"); }

TEST(FilterSelection, ExecutableNamesGetTheX86FilterAndRoundTrip) {
  // The flag says whether the x86 filter is expected. All eight files hold the same code, so only
  // the name can make the difference: case is ignored, the last extension decides (archive.exe.bak
  // gets no filter), and an .exe in the directory part does not count.
  const std::pair<const char*, bool> cases[] = {{"PROG.EXE", true},       {"a.Dll", true},       {"x.OCX", true},
                                                {"m.obj", true},          {"d.drv", true},       {"archive.exe.bak", false},
                                                {"dir.exe/file", false},  {"table.DBF", false}};
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.file("dir.exe"));
  std::vector<std::string> args = {"-1", "a.kv"};
  for (auto& [name, x86] : cases) {
    dir.write(name, x86Code());
    args.push_back(name);
  }
  RunResult r = runKavri(dir.path(), args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (auto& [name, x86] : cases) {
    // The tab and the colon pin the match to a whole name. Cutting the entry at its line end keeps
    // an (x86) on a later line from counting for this file.
    size_t line = r.out.find(std::string("\t") + name + ": ");
    ASSERT_NE(line, std::string::npos) << name;
    std::string entry = r.out.substr(line, r.out.find('\n', line) - line);
    EXPECT_EQ(entry.find("(x86)") != std::string::npos, x86) << entry;
  }
  ScratchDirectory out;
  // Made beforehand, so the round trip does not depend on extraction creating directories.
  std::filesystem::create_directory(out.file("dir.exe"));
  RunResult x = runKavri(out.path(), {dir.file("a.kv")});
  EXPECT_EQ(x.status, 0);
  for (auto& [name, x86] : cases) EXPECT_EQ(out.read(name), x86Code()) << name;
}

TEST(FilterSelection, EmptyExecutableIsRejectedByTheCheckAndStoredPlain) {
  ScratchDirectory dir;
  dir.write("empty.exe", "");
  RunResult r = runKavri(dir.path(), {"a.kv", "empty.exe"});
  ASSERT_EQ(r.status, 0);
  // Nothing to transform, so nothing to explain: the file is stored plain without a word.
  EXPECT_NE(r.out.find("0\tempty.exe:  ->    0   \n"), std::string::npos) << r.out;
  ScratchDirectory out;
  EXPECT_EQ(runKavri(out.path(), {dir.file("a.kv")}).status, 0);
  EXPECT_TRUE(out.exists("empty.exe"));
}

TEST(FilterSelection, StagingFileLeavesUserFilesAlone) {
  ScratchDirectory dir;
  dir.write("tmpfile", "precious");
  dir.write("p.exe", x86Code());
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "p.exe"}).status, 0);
  EXPECT_EQ(dir.read("tmpfile"), "precious");
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 3u);  // tmpfile, p.exe, a.kv: no staging file left behind
}

TEST(FilterSelection, TextIsTransformedAndEmptyFilesAreStoredPlain) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += "The harbour was quiet that morning, and the boats lay still in the grey water.\r\n";
  std::string binaryWithText = text.substr(0, 20000);
  // Every seventh byte becomes a value from 0x80 to 0xE3 (i = 7 gives 0x87), so the data is part
  // text, part non-ASCII. The test asks only that this mix survives, not which filter it gets.
  for (size_t i = 0; i < binaryWithText.size(); i += 7) binaryWithText[i] = static_cast<char>(0x80 + i % 100);
  dir.write("story.txt", text);
  dir.write("mixed.bin", binaryWithText);
  dir.write("empty.txt", "");
  RunResult r = runKavri(dir.path(), {"-1", "a.kv", "story.txt", "mixed.bin", "empty.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\tstory.txt: -> "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" (text) "), std::string::npos) << r.out;
  // Stored plain: no filter result on its line. The bytes its type byte takes depend on what was
  // coded before it.
  EXPECT_NE(r.out.find("0\tempty.txt:  ->    "), std::string::npos) << r.out;
  ScratchDirectory out;
  RunResult x = runKavri(out.path(), {dir.file("a.kv")});
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(out.read("story.txt"), text);
  EXPECT_EQ(out.read("mixed.bin"), binaryWithText);
  EXPECT_TRUE(out.exists("empty.txt"));
  // Run where the inputs still lie, so the archive is compared with them and not extracted.
  RunResult compare = runKavri(dir.path(), {"a.kv"});
  EXPECT_EQ(compare.status, 0);
  EXPECT_EQ(compare.out.find("differ"), std::string::npos) << compare.out;
}

TEST(FilterSelection, DamagedTextStreamLengthIsRefusedNotPulled) {
  ScratchDirectory dir;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "A short line of plain text for the transform.\n";
  dir.write("t.txt", text);
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "t.txt"}).status, 0);
  std::string archive = dir.read("a.kv");
  // The header ends at the first 0x1A; the payload begins with the byte after it.
  size_t payload = archive.find('\x1a') + 1;
  // The stream's length field sits right behind the type byte; damage it into gigabytes.
  archive[payload + 2] = '\0';
  dir.write("d.kv", archive);
  ScratchDirectory out;
  RunResult r = runKavri(out.path(), {dir.file("d.kv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("File is corrupted!"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("t.txt: cannot be restored: damaged text stream"), std::string::npos) << r.err;
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(out.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 0u);  // neither the damaged file nor a staging file is left behind
}

}  // namespace
}  // namespace kavri
