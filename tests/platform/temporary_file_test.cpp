/*
 * Checks that temporary files made from one prefix get different names, can be read back, and
 * vanish either through remove or with their object.
 */
#include "platform/temporary_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_folder.h"

namespace kavri {
namespace {

using testing::ScratchFolder;

TEST(TemporaryFile, UniqueReadableAndGoneAfterwards) {
  ScratchFolder dir;
  std::string prefix = dir.file("kavri-tmp-");
  // The names are copied out of the inner block, so that they can still be looked up once both
  // objects are gone.
  std::string first, second;
  {
    TemporaryFile a(prefix.c_str());
    TemporaryFile b(prefix.c_str());
    ASSERT_NE(a.stream(), nullptr);
    ASSERT_NE(b.stream(), nullptr);
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(prefix, 0), 0u);
    EXPECT_EQ(first.size(), prefix.size() + 6);
    std::fputs("x\r\n", a.stream());
    std::rewind(a.stream());
    EXPECT_EQ(std::getc(a.stream()), 'x');
    // The carriage return comes back as its own byte, so the stream translates no line ends.
    EXPECT_EQ(std::getc(a.stream()), '\r');
    // Only the first file is removed by hand; the second must outlast this and go with its object.
    EXPECT_TRUE(a.remove());
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
  }
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(TemporaryFile, FailureLeavesNoStream) {
  ScratchFolder dir;
  TemporaryFile file(dir.file("missing/kavri-tmp-").c_str());
  EXPECT_EQ(file.stream(), nullptr);
  EXPECT_TRUE(file.path().empty());
}

}  // namespace
}  // namespace kavri
