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

}  // namespace
}  // namespace kavri
