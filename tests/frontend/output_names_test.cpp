/*
 * Checks which stored names could lead outside the extraction directory: absolute paths, drive
 * prefixes and ".." as a whole component, with "\" counted as a separator as well as "/".
 */
#include "frontend/output_names.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

TEST(OutputNames, UnsafeStoredNames) {
  const std::pair<const char*, bool> cases[] = {
      {"file", false},     {"dir/file", false},  {"..file", false},  {"a..b/c", false}, {"./x", false},
      {"/etc/passwd", true}, {"../x", true},     {"a/../../x", true}, {"a/..", true},   {"..", true},
      {"a\\..\\x", true},  {"\\\\host\\s", true}, {"C:x", true},      {"c:\\x", true},  {"\\abs", true}};
  for (auto& [name, unsafe] : cases) EXPECT_EQ(isUnsafeStoredName(name), unsafe) << name;
}

}  // namespace
}  // namespace kavri
