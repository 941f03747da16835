#include "frontend/input_collection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/progress_display.h"
#include "support/kavri_runner.h"

namespace kavri {
namespace {

using testing::ScratchDirectory;

TEST(InputCollection, WildcardsMatchTheLastPartInByteOrder) {
  ScratchDirectory dir;
  for (const char* name : {"b.txt", "a.txt", "c.dat", ".hidden.txt", "ab.txt"}) dir.write(name, "x");
  std::filesystem::create_directory(dir.file("d.txt"));
  const std::string base = dir.path() + "/";
  struct Case {
    std::string pattern;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {base + "*.txt", {base + "a.txt", base + "ab.txt", base + "b.txt", base + "d.txt"}},
      {base + "?.txt", {base + "a.txt", base + "b.txt", base + "d.txt"}},
      {base + ".*", {base + ".hidden.txt"}},
      {base + "*.none", {base + "*.none"}},  // no match: the name as typed, so the failure names it
      {base + "nowhere/*", {base + "nowhere/*"}},
  };
  for (const Case& c : cases) EXPECT_EQ(expandWildcard(c.pattern), c.expected) << c.pattern;
}

TEST(ProgressDisplay, LineShowsPercentSpeedAndTimeLeft) {
  EXPECT_EQ(progressLine("dir/file.txt", 0, 1000, 0), "[0%] file.txt");
  EXPECT_EQ(progressLine("f", 2 << 20, 8 << 20, 1000), "[25% 2.0 MiB/s 0:03 left] f");
  EXPECT_EQ(progressLine("f", 512 << 10, 1 << 30, 2000), "[0% 256 KiB/s 1:08:14 left] f");
}

// The display goes back one backspace per column: a name counted in bytes moved the cursor
// into the file's line, further at every redraw.
TEST(ProgressDisplay, CountsColumnsNotBytes) {
  struct Case {
    std::string text;
    size_t columns;
    size_t cutTo;
    std::string cut;
  };
  const Case cases[] = {
      {"[5%] a.txt", 10, 4, "[5%]"},
      {"\xD0\xB4\xD1\x84.txt", 6, 1, "\xD0\xB4"},          // Cyrillic: two bytes, one column
      {"\xD0\xB4\xD1\x84.txt", 6, 0, ""},
      {"\xE6\x96\x87\xE4\xBB\xB6", 4, 3, "\xE6\x96\x87"},  // CJK: three bytes, two columns
      {"\xF0\x9F\x93\x81x", 3, 2, "\xF0\x9F\x93\x81"},    // an emoji, two columns
      {"a\xFF" "b", 3, 2, "a\xFF"},                       // a stray byte counts as a character
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    // The console of Windows shows a column per byte of the code page the names come in.
    EXPECT_EQ(displayColumns(c.text), c.text.size()) << c.text;
    continue;
#endif
    EXPECT_EQ(displayColumns(c.text), c.columns) << c.text;
    EXPECT_EQ(cutToColumns(c.text, c.cutTo), c.cut) << c.text;
  }
}

}  // namespace
}  // namespace kavri
