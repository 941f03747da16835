/*
 * Sets a file's time and mode through an open stream and reads them back, then checks how metadata
 * is turned into text. The flags hasMode and hasTime say which fields of a FileMetadata count.
 */
#include "platform/file_metadata.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/scratch_folder.h"

namespace kavri {
namespace {

using testing::ScratchFolder;

TEST(FileMetadata, RestoredTimeAndModeAreCapturedAgain) {
  ScratchFolder folder;
  folder.write("f", "data");
  // Opened for update, which keeps the contents; restoring and capturing both work on this one
  // stream before it is closed.
  FILE* file = std::fopen(folder.file("f").c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  FileMetadata wanted;
  wanted.hasMode = true;
  wanted.mode = 0640;
  wanted.hasTime = true;
  wanted.seconds = 1234567890;
  wanted.nanoseconds = 987654300;  // a multiple of 100 ns, which every system keeps
  ASSERT_TRUE(restoreMetadata(file, wanted));
  FileMetadata found;
  ASSERT_TRUE(captureMetadata(file, &found));
  std::fclose(file);
  EXPECT_EQ(found.seconds, wanted.seconds);
  EXPECT_EQ(found.nanoseconds, wanted.nanoseconds);
#ifdef _WIN32
  EXPECT_FALSE(found.hasMode);  // Windows keeps no permission bits to store
#else
  EXPECT_TRUE(found.hasMode);
  EXPECT_EQ(found.mode & 0700, 0600u);  // what the umask leaves of 0640 keeps the owner's bits
#endif
}

TEST(FileMetadata, ModeText) {
  // The special bits share the execute places: 04755 shows s over an x, while 02644 has no group
  // execute and shows a capital S. A failure prints the mode in decimal, 0640 as 416.
  const std::pair<uint32_t, const char*> cases[] = {
      {0755, "-rwxr-xr-x"}, {0640, "-rw-r-----"}, {04755, "-rwsr-xr-x"}, {02644, "-rw-r-Sr--"}, {01777, "-rwxrwxrwt"}};
  for (auto& [mode, text] : cases) {
    FileMetadata m;
    m.hasMode = true;
    m.mode = mode;
    EXPECT_EQ(formatMode(m), text) << mode;
  }
  // Default metadata has neither flag set and must not be shown as mode 0 or as the epoch.
  EXPECT_EQ(formatMode(FileMetadata()), "-");
  EXPECT_EQ(formatLocalTime(FileMetadata()), "");
}

}  // namespace
}  // namespace kavri
