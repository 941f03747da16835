/*
 * Checks that the path of the running test program and its directory agree with each other, and
 * which characters separate path parts on each system.
 */
#include "platform/executable_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kavri {
namespace {

TEST(ExecutablePath, NamesTheRunningProgramAndItsDirectory) {
  std::string path = executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  std::string directory = executableDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_TRUE(isPathSeparator(directory.back()));
  // A search from the end that may only match at 0 is a prefix test. With the next line it fixes
  // the cut right after the last separator: /opt/bin/tool must give /opt/bin/.
  EXPECT_EQ(path.rfind(directory, 0), 0u);
  EXPECT_EQ(path.find_first_of("/\\", directory.size()), std::string::npos);
}

TEST(PathSeparator, BothSeparatorsOnWindowsOnly) {
  EXPECT_TRUE(isPathSeparator('/'));
  EXPECT_TRUE(isPathSeparator(pathSeparator));
  EXPECT_FALSE(isPathSeparator(':'));
#ifdef _WIN32
  EXPECT_TRUE(isPathSeparator('\\'));
#else
  EXPECT_FALSE(isPathSeparator('\\'));
#endif
}

}  // namespace
}  // namespace kavri
