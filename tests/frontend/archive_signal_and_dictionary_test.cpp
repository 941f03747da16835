// Runs that are interrupted, and archives whose text needs dictionaries that are missing or
// different on the machine that extracts them: each says what went wrong and leaves nothing
// half-written behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/kavri_child.h"
#include "support/kavri_runner.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::KavriChild;
using testing::randomBytes;
using testing::RunResult;
using testing::runKavri;
using testing::runProgram;
using testing::ScratchDirectory;

std::vector<std::string> entriesIn(const ScratchDirectory& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Interrupt, WhileCodingLeavesNeitherArchiveNorScratchFile) {
  // The x86 filter stages its stream in a scratch file beside the archive; the signal comes once
  // the file's line is out, while it is coded (megabytes at option 0 take seconds).
  ScratchDirectory dir;
  dir.write("big.exe", randomBytes(3 << 20, 31));
  KavriChild kavri(dir.path(), {"a.kv", "big.exe"});
  ASSERT_TRUE(kavri.waitForOutput("big.exe: "));
  kavri.signal(SIGINT);
  RunResult r = kavri.finish();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "Interrupted by signal 2\n");
  EXPECT_NE(r.out.find("Time "), std::string::npos) << r.out;  // the exit report, as on every exit
  EXPECT_EQ(entriesIn(dir), std::vector<std::string>{"big.exe"});
}

TEST(Interrupt, WhileWaitingForNamesLeavesNoArchive) {
  ScratchDirectory dir;
  dir.write("f", "data");
  KavriChild kavri(dir.path(), {"a.kv"});
  kavri.write("f\n");  // listed, then kavri waits for the next name
  ASSERT_TRUE(kavri.waitForOutput("followed by blank line\n"));
  kavri.signal(SIGHUP);
  RunResult r = kavri.finish();
  EXPECT_EQ(r.status, 129) << r.err;
  EXPECT_EQ(entriesIn(dir), std::vector<std::string>{"f"});
}

TEST(Interrupt, WhileExtractingRemovesEveryStagedFile) {
  // Without a record the first file waits, staged, for the end of the payload; the second is
  // compared with a named pipe given on the command line, whose first read holds kavri. The test
  // holds the pipe's other end until the signal is sent, so kavri goes on (and meets the signal)
  // whether the signal came before the read or during it.
  ScratchDirectory dir;
  dir.write("one", randomBytes(5000, 32));
  dir.write("two", "second");
  ASSERT_EQ(runKavri(dir.path(), {"a.kv", "one", "two"}).status, 0);
  dir.write("old.kv", testing::withoutIntegrityRecord(dir.read("a.kv")));
  ScratchDirectory out;
  ASSERT_EQ(mkfifo(out.file("pipe").c_str(), 0600), 0);
  // Linux: opens at once, as a writer too; not inherited, so closing it is the end of the pipe for kavri.
  int pipeEnd = open(out.file("pipe").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(pipeEnd, 0);
  KavriChild kavri(out.path(), {dir.file("old.kv"), "one", "pipe"});
  ASSERT_TRUE(kavri.waitForOutput("two -> pipe: "));
  EXPECT_EQ(entriesIn(out).size(), 2u);  // the pipe and the staged first file
  kavri.signal(SIGTERM);
  close(pipeEnd);
  RunResult r = kavri.finish();
  EXPECT_EQ(r.status, 143) << r.err;
  EXPECT_EQ(entriesIn(out), std::vector<std::string>{"pipe"});
}

// Prose the text transform codes with the English dictionaries.
std::string englishText() {
  std::string text;
  const char* sentences[] = {"The people of the town would often say that there was nothing more to know about it. ",
                             "When they came back from the river, the children had found something they could not name. ",
                             "It is because of this that we should think about what we have been told before. "};
  for (int i = 0; i < 60; ++i) text += sentences[i % 3] + std::string(i % 7 == 0 ? "\n" : "");
  return text;
}

// A copy of kavri with its own dictionary folder, which a test may change.
struct KavriCopy {
  ScratchDirectory dir;
  std::string program = dir.file("kavri");
  std::string folder = dir.file("Lexavorn");
  KavriCopy() {
    fs::copy_file(KAVRI_BINARY, program);
    fs::create_directory(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(KAVRI_BINARY).parent_path() / "Lexavorn"))
      if (entry.path().extension() == ".dic") fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename());
  }
};

void rewriteLines(const std::string& path, const std::function<void(std::vector<std::string>&)>& change) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  change(lines);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

TEST(Dictionaries, MissingOrDifferentAtExtractionFailOnlyTheirFile) {
  KavriCopy kavri;
  ScratchDirectory dir;
  dir.write("story.txt", englishText());
  dir.write("data.bin", randomBytes(2000, 33));
  RunResult create = runProgram(kavri.program, dir.path(), {"a.kv", "story.txt", "data.bin"});
  ASSERT_EQ(create.status, 0) << create.err;
  ASSERT_NE(create.out.find("(text)"), std::string::npos) << create.out;
  std::string mainDictionary = kavri.folder + "/vyk-en2.dic";  // the main list English prose picks

  struct Case {
    const char* what;
    std::function<void()> change;
    std::string message;  // empty: the text comes out exactly
  } cases[] = {
      {"a copy with CR LF line ends", [&] { rewriteLines(mainDictionary, [](auto& lines) { for (auto& l : lines) l += '\r'; }); }, ""},
      {"two words swapped", [&] { rewriteLines(mainDictionary, [](auto& lines) { std::swap(lines[20], lines[21]); }); },
       "story.txt: cannot be restored: the dictionaries in " + kavri.folder + "/ differ from those the archive was made with\n"},
      {"missing", [&] { fs::remove(mainDictionary); },
       "story.txt: cannot be restored: dictionary vyk-en2.dic cannot be opened in " + kavri.folder + "/\n"},
  };
  for (const Case& c : cases) {
    c.change();
    ScratchDirectory out;
    RunResult r = runProgram(kavri.program, out.path(), {dir.file("a.kv")});
    EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(out.read("data.bin"), dir.read("data.bin")) << c.what;  // the run goes on with the next entry
    if (c.message.empty()) {
      EXPECT_EQ(out.read("story.txt"), englishText()) << c.what;
    } else {
      EXPECT_FALSE(out.exists("story.txt")) << c.what;
    }
    EXPECT_EQ(entriesIn(out).size(), c.message.empty() ? 2u : 1u) << c.what;
  }
}

}  // namespace
}  // namespace kavri
