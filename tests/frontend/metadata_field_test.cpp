/*
 * Checks the packed form of a file's mode and modification time by encoding, decoding and
 * comparing. One test covers round trips and the exact bytes, the other covers a field that is
 * longer, shorter or out of range.
 */
#include "frontend/metadata_field.h"

#include <gtest/gtest.h>

namespace kavri {
namespace {

FileMetadata metadata(bool hasMode, uint32_t mode, bool hasTime, int64_t seconds, uint32_t nanoseconds) {
  FileMetadata m;
  m.hasMode = hasMode;
  m.mode = mode;
  m.hasTime = hasTime;
  m.seconds = seconds;
  m.nanoseconds = nanoseconds;
  return m;
}

TEST(MetadataField, RoundTripsAndReadsItsLayout) {
  const FileMetadata cases[] = {
      metadata(true, 0755, true, 1766609821, 123456789),
      metadata(false, 0, true, -86400, 0),  // from Windows, before 1970
      metadata(true, 07777, false, 0, 0),
      metadata(false, 0, false, 0, 0),
      metadata(true, 0644, true, INT64_MAX, 999999999),
  };
  for (const FileMetadata& m : cases) {
    std::vector<uint8_t> field = encodeMetadataField(m);
    // The length is the same whether or not mode and time are present, so an absent part still
    // takes up its place.
    ASSERT_EQ(field.size(), metadataFieldLength);
    FileMetadata back;
    ASSERT_TRUE(decodeMetadataField(field.data(), field.size(), &back));
    EXPECT_EQ(back, m);
  }
  // Each byte of the numbers differs, so a wrong order would show: flags 3 for both parts, 0755 as
  // 01 ED, then eight bytes of seconds and four of nanoseconds, high byte first.
  std::vector<uint8_t> field = encodeMetadataField(metadata(true, 0755, true, 0x0102030405060708, 0x0A0B0C0D));
  EXPECT_EQ(field, (std::vector<uint8_t>{3, 0x01, 0xED, 1, 2, 3, 4, 5, 6, 7, 8, 0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST(MetadataField, LaterFieldsAreSkippedAndDamageIsRefused) {
  std::vector<uint8_t> field = encodeMetadataField(metadata(true, 0600, true, 5, 6));
  std::vector<uint8_t> longer = field;
  longer.push_back(0x42);
  FileMetadata back;
  EXPECT_TRUE(decodeMetadataField(longer.data(), longer.size(), &back));
  EXPECT_EQ(back, metadata(true, 0600, true, 5, 6));
  EXPECT_FALSE(decodeMetadataField(field.data(), field.size() - 1, &back));
  // back still held the decoded values from above, so this shows that a refused field resets it.
  EXPECT_EQ(back, FileMetadata());
  std::vector<uint8_t> badMode = field;
  badMode[1] = 0x10;  // beyond 07777
  EXPECT_FALSE(decodeMetadataField(badMode.data(), badMode.size(), &back));
  std::vector<uint8_t> badNanoseconds = field;
  // Byte 11 is the high byte of the nanoseconds, which become 0xFF000006, beyond 999999999.
  badNanoseconds[11] = 0xFF;
  EXPECT_FALSE(decodeMetadataField(badNanoseconds.data(), badNanoseconds.size(), &back));
}

}  // namespace
}  // namespace kavri
