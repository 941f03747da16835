/*
 * Exercises wildcardMatch on bare strings and findFiles on real folders. Each folder test fills a
 * ScratchFolder of its own, so its listing holds nothing but the names written there. The last
 * test shows that findFiles may match more loosely than wildcardMatch, since case counts on one
 * system and not on another.
 */
#include "platform/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/path_separator.h"
#include "platform/scratch_folder.h"

namespace kavri {
namespace {

using testing::ScratchFolder;

TEST(DirectoryListing, WildcardMatch) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"vyk-*.dic", "vyk-en.dic", true},      {"vyk-*.dic", "vyk-.dic", true},
      {"vyk-*.dic", "vyk-en.dict", false},    {"vyk-*.dic", "xvyk-en.dic", false},
      {"vyk-*.dic", "vyk-a.dic.dic", true},   {"vyk-*.dic", "VYK-EN.DIC", false},
      {"?", "a", true},                       {"?", "", false},
      {"*", "", true},                        {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},             {"**x", "x", true}};
  for (auto& [pattern, name, expected] : cases) EXPECT_EQ(wildcardMatch(pattern, name), expected) << pattern << " " << name;
}

// Puts listings in a fixed order, so the tests don't depend on the order in which a folder yields
// its names.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DirectoryListing, FindFilesListsMatchingFilesOnly) {
  ScratchFolder dir;
  for (const char* name : {"vyk-en.dic", "vyk-short-en.dic", "vyk-en.dict", "other.dic", "vyk-x.txt"}) dir.write(name, "x");
  // The folder's name fits the pattern, so only its being a directory keeps it out of the result.
  std::filesystem::create_directory(dir.file("vyk-folder.dic"));
  const std::vector<std::string> expected = {"vyk-en.dic", "vyk-short-en.dic"};
  EXPECT_EQ(sorted(findFiles(dir.path(), "vyk-*.dic")), expected);
  EXPECT_EQ(sorted(findFiles(dir.path() + pathSeparator, "vyk-*.dic")), expected);
  EXPECT_TRUE(findFiles(dir.file("missing"), "*").empty());
}

TEST(DirectoryListing, FindFilesFollowsTheSystemsCaseRule) {
  ScratchFolder dir;
  dir.write("VYK-UP.DIC", "x");
#ifdef _WIN32
  EXPECT_EQ(findFiles(dir.path(), "vyk-*.dic"), std::vector<std::string>{"VYK-UP.DIC"});
#else
  EXPECT_TRUE(findFiles(dir.path(), "vyk-*.dic").empty());
#endif
}

}  // namespace
}  // namespace kavri
