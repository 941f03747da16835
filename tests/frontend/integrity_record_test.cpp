/*
 * Checks the record of CRCs that follows an archive's payload: encoding it, parsing it back from
 * memory and locating it in a file. Three of the four tests encode the same sample record, then
 * damage it, cut it or put other bytes around it and look at the status that comes back. In a file
 * the record is looked for in two ways, from the end and from the known end of the payload.
 */
#include "frontend/integrity_record.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/kavri_runner.h"

namespace kavri {
namespace {

// One entry has only its CRC, one also carries a dictionary CRC and an unknown field, and one has
// a CRC of zero, which must still count as an entry.
IntegrityRecord sampleRecord() {
  IntegrityRecord record;
  record.headerCrc = 0x01020304;
  record.entries.resize(3);
  record.entries[0].contentCrc = 0xDEADBEEF;
  record.entries[1].contentCrc = 0x12345678;
  record.entries[1].setDictionaryCrc(0xCAFEF00D);
  // A field of a type this reader does not know, as a later writer may add.
  record.entries[1].fields.push_back({200, 3, {1, 2, 3, 4, 5}});
  record.entries[2].contentCrc = 0;
  return record;
}

TEST(IntegrityRecord, RoundTripKeepsEntriesAndUnknownFields) {
  std::vector<uint8_t> bytes = encodeIntegrityRecord(sampleRecord());
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 0xFF);
  // 8 bytes for each entry, then the two fields of the second one: 4 bytes of overhead each, plus
  // 4 for the dictionary CRC and 5 for the unknown data.
  EXPECT_EQ(bytes.size(), kEmptyRecordLength + 3 * 8 + 8 + 9);
  // The last field is the record's length.
  size_t n = bytes.size();
  EXPECT_EQ((size_t(bytes[n - 4]) << 24 | size_t(bytes[n - 3]) << 16 | size_t(bytes[n - 2]) << 8 | bytes[n - 1]), n);

  bytes.push_back(0x42);  // bytes after the record are not part of it
  IntegrityRecord parsed;
  size_t length = 0;
  ASSERT_EQ(parseIntegrityRecord(bytes.data(), bytes.size(), parsed, &length), RecordStatus::Valid);
  EXPECT_EQ(length, n);
  EXPECT_EQ(parsed.headerCrc, 0x01020304u);
  ASSERT_EQ(parsed.entries.size(), 3u);
  EXPECT_EQ(parsed.entries[0].contentCrc, 0xDEADBEEFu);
  EXPECT_FALSE(parsed.entries[0].dictionaryCrc());
  EXPECT_EQ(parsed.entries[1].dictionaryCrc(), 0xCAFEF00Du);
  ASSERT_NE(parsed.entries[1].find(200, 3), nullptr);
  EXPECT_EQ(parsed.entries[1].find(200, 3)->data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(parsed.entries[1].find(200, 4), nullptr);
}

TEST(IntegrityRecord, EveryFlippedOrMissingByteIsCaught) {
  const std::vector<uint8_t> bytes = encodeIntegrityRecord(sampleRecord());
  IntegrityRecord parsed;
  size_t length = 0;
  // Which status comes back may depend on the byte hit, so the loop asks only that it is not
  // Valid. The cuts run from no bytes at all to one short of the whole.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> flipped = bytes;
    flipped[i] ^= 0x10;
    RecordStatus status = parseIntegrityRecord(flipped.data(), flipped.size(), parsed, &length);
    EXPECT_NE(status, RecordStatus::Valid) << "byte " << i;
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(i));
    EXPECT_NE(parseIntegrityRecord(cut.data(), cut.size(), parsed, &length), RecordStatus::Valid) << "cut at " << i;
  }
  std::vector<uint8_t> newer = bytes;
  // Nothing else is adjusted, so the version has to be judged before a check over the whole record
  // could call it Damaged.
  newer[7] = 2;
  EXPECT_EQ(parseIntegrityRecord(newer.data(), newer.size(), parsed, &length), RecordStatus::NewerVersion);
  const uint8_t noise[] = {0xFF, 0xFF, 0xFF, 'x', 'y', 'z', 'w', 1};
  EXPECT_EQ(parseIntegrityRecord(noise, sizeof noise, parsed, &length), RecordStatus::Absent);
}

TEST(IntegrityRecord, HugeCountsAndLengthsAreRefusedWithoutAllocating) {
  std::vector<uint8_t> bytes = encodeIntegrityRecord(IntegrityRecord{});
  bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0xFF;  // 4 billion entries in 24 bytes
  IntegrityRecord parsed;
  size_t length = 0;
  // Even at 8 bytes an entry this count would need some 34 GB, so it has to be held against the
  // bytes at hand before memory is reserved.
  EXPECT_EQ(parseIntegrityRecord(bytes.data(), bytes.size(), parsed, &length), RecordStatus::Damaged);
}

TEST(IntegrityRecord, FoundFromTheEndOrAfterThePayload) {
  testing::ScratchDirectory dir;
  std::vector<uint8_t> record = encodeIntegrityRecord(sampleRecord());
  std::string header = "kavri -0\r\n\x1a";
  std::string payload = "\x12\x34";
  std::string archive = header + payload + std::string(record.begin(), record.end());
  // Junk after the record hides its closing length from a search at the end, but not from a read
  // that starts where the payload stops. With the last byte gone the end search finds nothing,
  // while the forward read meets a record that is begun but not whole, hence Damaged.
  struct Case {
    std::string bytes;
    RecordStatus atEnd;
    RecordStatus afterPayload;
  } cases[] = {
      {archive, RecordStatus::Valid, RecordStatus::Valid},
      {archive + "junk", RecordStatus::Absent, RecordStatus::Valid},
      {archive.substr(0, archive.size() - 1), RecordStatus::Absent, RecordStatus::Damaged},
      {header + payload, RecordStatus::Absent, RecordStatus::Absent},
  };
  for (const Case& c : cases) {
    dir.write("a.kv", c.bytes);
    FILE* file = std::fopen(dir.file("a.kv").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    IntegrityRecord parsed;
    int64_t start = -1, end = -1;
    EXPECT_EQ(findIntegrityRecordAtEnd(file, static_cast<int64_t>(header.size()), parsed, &start), c.atEnd);
    if (c.atEnd == RecordStatus::Valid) {
      // 11 header bytes and 2 payload bytes put the record at offset 13.
      EXPECT_EQ(start, static_cast<int64_t>(header.size() + payload.size()));
    }
    int64_t position = static_cast<int64_t>(header.size() + payload.size());
    EXPECT_EQ(readIntegrityRecordAt(file, position, parsed, &end), c.afterPayload);
    if (c.afterPayload == RecordStatus::Valid) {
      EXPECT_EQ(end, position + static_cast<int64_t>(record.size()));
      EXPECT_EQ(parsed.entries.size(), 3u);
    }
    std::fclose(file);
  }
}

}  // namespace
}  // namespace kavri
