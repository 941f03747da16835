/*
 * Follows a StagedFile through its possible ends: placed under its name, refused because the name
 * is taken, or abandoned. The order is to write to the stream, call finish, then moveIntoPlace;
 * the destructor clears up whatever was not placed. Counting folder entries reveals leftovers
 * without knowing the staging name.
 */
#include "platform/staged_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_folder.h"

namespace kavri {
namespace {

using testing::ScratchFolder;

// Counts names of any kind, so a forgotten staging file shows up as one entry too many.
size_t entriesIn(const ScratchFolder& dir) {
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator(); ++it) ++count;
  return count;
}

TEST(StagedFile, TakesItsNameOnlyWhenCompleteAndNeverReplaces) {
  ScratchFolder dir;
  {
    StagedFile staged(dir.file("out"));
    ASSERT_NE(staged.stream(), nullptr);
    std::fputs("restored", staged.stream());
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));  // only the staging name beside it
    EXPECT_EQ(entriesIn(dir), 1u);
    ASSERT_TRUE(staged.finish(true));
    EXPECT_EQ(staged.moveIntoPlace(), StagedFile::Placement::Placed);
  }
  EXPECT_EQ(dir.read("out"), "restored");
  EXPECT_EQ(entriesIn(dir), 1u);

  {
    StagedFile staged(dir.file("out"));
    std::fputs("second", staged.stream());
    ASSERT_TRUE(staged.finish(false));
    // The name is already taken by the first file, and this is reported as a result of its own.
    EXPECT_EQ(staged.moveIntoPlace(), StagedFile::Placement::TargetExists);
  }
  EXPECT_EQ(dir.read("out"), "restored");
  EXPECT_EQ(entriesIn(dir), 1u);  // the staging file went with the object

  {
    // Neither finish nor moveIntoPlace is called, as when the work breaks off halfway.
    StagedFile abandoned(dir.file("never"));
    std::fputs("partial", abandoned.stream());
  }
  EXPECT_EQ(entriesIn(dir), 1u);
}

TEST(StagedFile, RenameWithoutReplacingRefusesAnyExistingName) {
  ScratchFolder dir;
  dir.write("from", "new");
  dir.write("to", "old");
  // A plain POSIX rename would silently replace the existing file here.
  EXPECT_FALSE(renameWithoutReplacing(dir.file("from"), dir.file("to")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(dir.read("to"), "old");
  EXPECT_TRUE(renameWithoutReplacing(dir.file("from"), dir.file("free")));
  EXPECT_EQ(dir.read("free"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.file("from")));
}

}  // namespace
}  // namespace kavri
