/*
 * Prints what an archive's header lists, adding times and modes from the integrity record when
 * that record is valid and matches the header. listArchive gets the sizes and names from
 * readHeaderContents, then readRecord opens the archive again to look for the record, using
 * payloadStart and headerCrc from the first pass. A damaged header still gets its sound entries
 * listed; the message and status 1 come after the totals.
 */
#include "frontend/archive_listing.h"

#include <cstdint>
#include <cstdio>

#include "common/crc32.h"
#include "frontend/archive_header.h"
#include "frontend/integrity_record.h"
#include "frontend/line_reader.h"
#include "frontend/metadata_field.h"
#include "platform/file_metadata.h"
#include "platform/file_system.h"
#include "platform/run_end.h"

namespace kavri {

HeaderContents readHeaderContents(const std::string& path) {
  HeaderContents contents;
  FILE* archive = openFileForReading(path);
  if (!archive) failWithSystemError(path, "cannot open");
  readArchiveHeaderLine(archive, path);
  while (const char* line = readLine(archive)) {
    HeaderEntry entry;
    // The sum is taken in 64 bits, so it cannot wrap. After an entry of 2000000000, one of
    // 200000000 passes 2147483647 and is reported as damaged entry 2.
    if (!parseEntryLine(line, &entry.size, &entry.name) || contents.totalSize + entry.size > INT32_MAX) {
      contents.damagedEntry = static_cast<int>(contents.entries.size()) + 1;
      break;
    }
    contents.totalSize += entry.size;
    contents.entries.push_back(entry);
  }
  // A null line ends the loop both at the 0x1A byte and at the end of the file; feof tells them
  // apart.
  contents.complete = contents.damagedEntry == 0 && !std::feof(archive);
  if (contents.complete) {
    contents.payloadStart = streamPosition(archive);
    std::rewind(archive);
    Crc32 crc;
    // The raw bytes are read again because readLine returns lines without their line ends, which
    // the checksum covers.
    for (int64_t i = 0; i < contents.payloadStart; ++i) crc.add(static_cast<uint8_t>(std::getc(archive)));
    contents.headerCrc = crc.value();
  }
  contents.archiveSize = fileLength(archive);
  std::fclose(archive);
  return contents;
}

namespace {

// The record at the end of the archive when it is there and belongs to this header.
bool readRecord(const std::string& path, const HeaderContents& contents, IntegrityRecord* record, bool* mismatch) {
  *mismatch = false;
  if (!contents.complete) return false;
  FILE* archive = openFileForReading(path);
  if (!archive) return false;
  int64_t recordStart = 0;
  RecordStatus status = findIntegrityRecordAtEnd(archive, contents.payloadStart, *record, &recordStart);
  std::fclose(archive);
  if (status != RecordStatus::Valid) return false;
  *mismatch = record->headerCrc != contents.headerCrc || record->entries.size() != contents.entries.size();
  // Equal entry counts are what let listArchive index the record's entries by header position.
  return !*mismatch;
}

}  // namespace

int listArchive(const std::string& path) {
  HeaderContents contents = readHeaderContents(path);
  IntegrityRecord record;
  bool mismatch = false;
  bool withRecord = readRecord(path, contents, &record, &mismatch);
  for (size_t i = 0; i < contents.entries.size(); ++i) {
    const HeaderEntry& entry = contents.entries[i];
    if (!withRecord) {
      std::printf("%10ld  %s\n", static_cast<long>(entry.size), entry.name.c_str());
      continue;
    }
    FileMetadata metadata = metadataOf(record.entries[i]).value_or(FileMetadata());
    std::printf("%10ld  %-19s  %-10s  %s\n", static_cast<long>(entry.size), formatLocalTime(metadata).c_str(),
                formatMode(metadata).c_str(), entry.name.c_str());
  }
  size_t count = contents.entries.size();
  std::printf("%lld bytes in %zu file%s, archive %lld bytes", static_cast<long long>(contents.totalSize), count,
              count == 1 ? "" : "s", static_cast<long long>(contents.archiveSize));
  // An empty total would divide by zero. An archive of 250 bytes for 1000 stored shows 25.0% and
  // 2.0000 bpc.
  if (contents.totalSize > 0)
    std::printf(" (%.1f%%, %.4f bpc)", contents.archiveSize * 100.0 / contents.totalSize,
                contents.archiveSize * 8.0 / contents.totalSize);
  std::printf("\n");
  std::fflush(stdout);
  if (mismatch) {
    std::fprintf(stderr, "%s: damaged header: it does not match the archive's integrity record\n", path.c_str());
    return 1;
  }
  // This must precede the completeness test, since a damaged entry also leaves complete false.
  if (contents.damagedEntry) {
    std::fprintf(stderr, "%s: damaged header, entry %d\n", path.c_str(), contents.damagedEntry);
    return 1;
  }
  if (!contents.complete) {
    std::fprintf(stderr, "Archive %s is incomplete\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kavri
