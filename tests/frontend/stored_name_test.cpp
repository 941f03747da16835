/*
 * Checks how a path given by the user becomes the name kept in an archive, under Windows rules or
 * without them. A leading root or drive and leading ".." components are cut off and reported
 * through flags, while a ".." further inside, or a path with nothing left, is refused. Under
 * Windows rules "\" separates components and is stored as "/".
 */
#include "frontend/stored_name.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

TEST(StoredName, AsAnArchiverOfTapeDaysStoresThem) {
  struct Case {
    const char* path;
    bool windows;
    const char* stored;  // null: refused
    bool removedRoot;
    bool removedParents;
  };
  const Case cases[] = {
      {"a/b.txt", false, "a/b.txt", false, false},
      {"./a//b", false, "./a//b", false, false},  // kept as given: it extracts where it would
      {"/etc/hosts", false, "etc/hosts", true, false},
      {"//net/x", false, "net/x", true, false},
      {"../x", false, "x", false, true},
      {"../../x/y", false, "x/y", false, true},
      {"/../x", false, "x", true, true},
      {"a/../b", false, nullptr, false, false},
      {"a/..", false, nullptr, false, false},
      {"/", false, nullptr, true, false},
      {"..", false, nullptr, false, true},
      {"a..b/..c", false, "a..b/..c", false, false},
      {"a\\..\\b", false, "a\\..\\b", false, false},  // one odd file name where "\" is no separator
      {"C:\\data\\f.txt", true, "data/f.txt", true, false},
      {"c:f.txt", true, "f.txt", true, false},
      {"\\\\server\\share\\f", true, "server/share/f", true, false},
      {"..\\up\\f", true, "up/f", false, true},
      {"a\\..\\b", true, nullptr, false, false},
      {"dir\\f", true, "dir/f", false, false},
  };
  for (const Case& c : cases) {
    StoredName s = storedNameOf(c.path, c.windows);
    EXPECT_EQ(s.refused, c.stored == nullptr) << c.path;
    // For a refused path only the refusal is compared, so the name and flags in those rows of the
    // table have no effect on the result.
    if (!c.stored) continue;
    EXPECT_EQ(s.name, c.stored) << c.path;
    EXPECT_EQ(s.removedRoot, c.removedRoot) << c.path;
    EXPECT_EQ(s.removedParents, c.removedParents) << c.path;
  }
}

}  // namespace
}  // namespace kavri
