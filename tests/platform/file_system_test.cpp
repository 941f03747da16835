/*
 * Tests creating, opening, measuring and linking files against a real file system. Failures are
 * checked by the returned value and mostly by errno too, which is cleared just before the call so
 * that a value left by an earlier step cannot pass for the expected one. Tests that need symbolic
 * links or a huge file skip themselves where the system refuses these.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/scratch_folder.h"

namespace kavri {
namespace {

using testing::makeSymbolicLink;
using testing::ScratchFolder;

TEST(FileSystem, CreateNewFileWritesOnlyWhereNothingExists) {
  ScratchFolder dir;
  FILE* fresh = createNewFile(dir.file("new"));
  ASSERT_NE(fresh, nullptr);
  std::fputs("a\r\nb\n\x1a", fresh);  // no line-end translation anywhere
  std::fclose(fresh);
  EXPECT_EQ(dir.read("new"), "a\r\nb\n\x1a");

  errno = 0;
  EXPECT_EQ(createNewFile(dir.file("new")), nullptr);
  EXPECT_EQ(errno, EEXIST);
  // The refused call must also leave the contents alone: opening with truncation before noticing
  // the file would have emptied it.
  EXPECT_EQ(dir.read("new"), "a\r\nb\n\x1a");

  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_EQ(createNewFile(dir.file("folder")), nullptr);
  errno = 0;
  EXPECT_EQ(createNewFile(dir.file("missing/new")), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystem, CreateNewFileForReadingBack) {
  ScratchFolder dir;
  FILE* stream = createNewFile(dir.file("scratch"), NewFileAccess::ReadWrite);
  ASSERT_NE(stream, nullptr);
  std::fputs("stored\n", stream);
  // C requires a repositioning between writing and reading on one update stream; rewind does this
  // and goes back to the first byte.
  std::rewind(stream);
  char line[16] = {};
  EXPECT_NE(std::fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "stored\n");
  std::fclose(stream);
}

TEST(FileSystem, CreateNewFileFollowsNoLink) {
  ScratchFolder dir;
  ScratchFolder outside;
  // The link's target doesn't exist, so a check that follows links would find the name free and
  // create the file in the other folder.
  if (!makeSymbolicLink(outside.file("target"), dir.file("dangling"), false)) GTEST_SKIP() << "no symbolic links here";
  errno = 0;
  EXPECT_EQ(createNewFile(dir.file("dangling")), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(std::filesystem::exists(outside.file("target")));
}

TEST(FileSystem, OpenFileForReadingRefusesDirectories) {
  ScratchFolder dir;
  dir.write("file", "12345");
  std::filesystem::create_directory(dir.file("folder"));
  FILE* file = openFileForReading(dir.file("file"));
  ASSERT_NE(file, nullptr);
  // Measuring moves the position to the end, so a caller that wants the contents has to seek back
  // first.
  EXPECT_EQ(fileLength(file), 5);
  EXPECT_EQ(std::getc(file), EOF);  // left at the end
  std::fclose(file);

  errno = 0;
  // On POSIX systems a plain fopen for reading can succeed on a directory and fail only at the
  // first read, so the refusal has to come from openFileForReading.
  EXPECT_EQ(openFileForReading(dir.file("folder")), nullptr);
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_EQ(openFileForReading(dir.file("missing")), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystem, FileLengthBeyondThirtyTwoBits) {
  ScratchFolder dir;
  // This is 4294967299; a length cut to 32 bits would come out as 3.
  const int64_t length = (int64_t{1} << 32) + 3;
  FILE* file = createNewFile(dir.file("sparse"));
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  std::error_code error;
  // The file grows by name, after its stream is closed, without writing 4 GB of data.
  std::filesystem::resize_file(dir.file("sparse"), static_cast<uintmax_t>(length), error);
  if (error) GTEST_SKIP() << "no room for a sparse file of 4 GB: " << error.message();
  file = openFileForReading(dir.file("sparse"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fileLength(file), length);
  std::fclose(file);
}

TEST(FileSystem, CreateDirectoryAcceptsWhatExists) {
  ScratchFolder dir;
  EXPECT_TRUE(createDirectory(dir.file("d")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("d")));
  // A directory that is already there counts as success, but a missing parent is not created on
  // the way.
  EXPECT_TRUE(createDirectory(dir.file("d")));
  errno = 0;
  EXPECT_FALSE(createDirectory(dir.file("missing/d")));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystem, IsSymbolicLinkLooksAtTheNameItself) {
  ScratchFolder dir;
  dir.write("file", "x");
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_FALSE(isSymbolicLink(dir.file("file")));
  EXPECT_FALSE(isSymbolicLink(dir.file("folder")));
  EXPECT_FALSE(isSymbolicLink(dir.file("missing")));
  if (!makeSymbolicLink(dir.file("folder"), dir.file("to-folder"), true)) GTEST_SKIP() << "no symbolic links here";
  // A test that followed the link would see a plain folder here, and nothing at all for the
  // dangling link below.
  EXPECT_TRUE(isSymbolicLink(dir.file("to-folder")));
  ASSERT_TRUE(makeSymbolicLink(dir.file("nothing"), dir.file("dangling"), false));
  EXPECT_TRUE(isSymbolicLink(dir.file("dangling")));
}

}  // namespace
}  // namespace kavri
