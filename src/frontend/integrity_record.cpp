#include "frontend/integrity_record.h"

#include <cstring>
#include <utility>

#include "common/byte_order.h"
#include "common/crc32.h"
#include "platform/file_system.h"

namespace kavri {

namespace {

constexpr uint8_t kMagic[7] = {0xFF, 0xFF, 0xFF, 'K', 'V', 'I', 'R'};
constexpr size_t kFixedPart = 16;  // FF FF FF, magic, version, entry count, header CRC
constexpr size_t kEntryMinimum = 8;
constexpr size_t kTrailer = 8;      // record CRC and length

bool startsLikeRecord(const uint8_t* bytes, size_t size) {
  return size >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
}

// Reads size bytes at position; false when the file holds fewer.
bool readAt(FILE* archive, int64_t position, size_t size, std::vector<uint8_t>& bytes) {
  bytes.resize(size);
  if (!seekStream(archive, position)) return false;
  return std::fread(bytes.data(), 1, size, archive) == size;
}

}  // namespace

const RecordField* RecordEntry::find(uint8_t type, uint8_t version) const {
  for (const RecordField& field : fields)
    if (field.type == type && field.version == version) return &field;
  return nullptr;
}

std::optional<uint32_t> RecordEntry::dictionaryCrc() const {
  const RecordField* field = find(FIELD_DICTIONARY_CONTENT, 1);
  if (!field || field->data.size() != 4) return std::nullopt;
  return readBigEndian(field->data.data());
}

void RecordEntry::addField(uint8_t type, uint8_t version, std::vector<uint8_t> data) {
  fields.push_back({type, version, std::move(data)});
}

void RecordEntry::setDictionaryCrc(uint32_t crc) {
  std::vector<uint8_t> data;
  appendBigEndian(data, crc);
  addField(FIELD_DICTIONARY_CONTENT, 1, std::move(data));
}

std::vector<uint8_t> encodeIntegrityRecord(const IntegrityRecord& record) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  out.push_back(kRecordVersion);
  appendBigEndian(out, static_cast<uint32_t>(record.entries.size()));
  appendBigEndian(out, record.headerCrc);
  for (const RecordEntry& entry : record.entries) {
    appendBigEndian(out, entry.contentCrc);
    size_t fieldsLength = 0;
    for (const RecordField& field : entry.fields) fieldsLength += 4 + field.data.size();
    appendBigEndian(out, static_cast<uint32_t>(fieldsLength));
    for (const RecordField& field : entry.fields) {
      out.push_back(field.type);
      out.push_back(field.version);
      appendBigEndian(out, static_cast<uint32_t>(field.data.size()), 2);
      out.insert(out.end(), field.data.begin(), field.data.end());
    }
  }
  appendBigEndian(out, crc32Of(out.data(), out.size()));
  appendBigEndian(out, static_cast<uint32_t>(out.size() + 4));
  return out;
}

RecordStatus parseIntegrityRecord(const uint8_t* bytes, size_t size, IntegrityRecord& record, size_t* length) {
  if (!startsLikeRecord(bytes, size)) return RecordStatus::Absent;
  if (size < kFixedPart) return RecordStatus::Damaged;
  if (bytes[7] != kRecordVersion) return RecordStatus::NewerVersion;
  uint32_t count = readBigEndian(bytes + 8);
  // Every entry takes at least 8 bytes, so a count the bytes cannot hold is refused before
  // anything is allocated for it.
  if (count > (size - kFixedPart) / kEntryMinimum) return RecordStatus::Damaged;
  IntegrityRecord parsed;
  parsed.headerCrc = readBigEndian(bytes + 12);
  parsed.entries.resize(count);
  size_t at = kFixedPart;
  for (RecordEntry& entry : parsed.entries) {
    if (size - at < kEntryMinimum) return RecordStatus::Damaged;
    entry.contentCrc = readBigEndian(bytes + at);
    uint32_t fieldsLength = readBigEndian(bytes + at + 4);
    at += kEntryMinimum;
    if (fieldsLength > size - at) return RecordStatus::Damaged;
    size_t end = at + fieldsLength;
    while (at < end) {
      if (end - at < 4) return RecordStatus::Damaged;
      RecordField field{bytes[at], bytes[at + 1], {}};
      size_t dataLength = readBigEndian(bytes + at + 2, 2);
      at += 4;
      if (dataLength > end - at) return RecordStatus::Damaged;
      field.data.assign(bytes + at, bytes + at + dataLength);
      at += dataLength;
      entry.fields.push_back(std::move(field));
    }
  }
  if (size - at < kTrailer) return RecordStatus::Damaged;
  if (readBigEndian(bytes + at) != crc32Of(bytes, at)) return RecordStatus::Damaged;
  if (readBigEndian(bytes + at + 4) != at + kTrailer) return RecordStatus::Damaged;
  record = std::move(parsed);
  *length = at + kTrailer;
  return RecordStatus::Valid;
}

RecordStatus findIntegrityRecordAtEnd(FILE* archive, int64_t payloadStart, IntegrityRecord& record,
                                      int64_t* recordStart) {
  int64_t end = fileLength(archive);
  std::vector<uint8_t> bytes;
  // At least the flush byte lies between the payload's start and the record.
  if (end < payloadStart + 1 + static_cast<int64_t>(kEmptyRecordLength) || !readAt(archive, end - 4, 4, bytes))
    return RecordStatus::Absent;
  int64_t length = readBigEndian(bytes.data());
  if (length < static_cast<int64_t>(kEmptyRecordLength) || length > end - payloadStart - 1) return RecordStatus::Absent;
  // The magic first, so that a length read from junk costs no large read.
  if (!readAt(archive, end - length, sizeof kMagic, bytes) || !startsLikeRecord(bytes.data(), bytes.size()))
    return RecordStatus::Absent;
  if (!readAt(archive, end - length, static_cast<size_t>(length), bytes)) return RecordStatus::Absent;
  size_t parsedLength = 0;
  RecordStatus status = parseIntegrityRecord(bytes.data(), bytes.size(), record, &parsedLength);
  if (status == RecordStatus::Valid && parsedLength != bytes.size()) return RecordStatus::Damaged;
  // Every version ends with the record's own CRC and its length, so damage to a newer record
  // (its version byte included) shows as damage, not as a record this reader cannot check.
  if (status == RecordStatus::NewerVersion &&
      readBigEndian(bytes.data() + bytes.size() - 8) != crc32Of(bytes.data(), bytes.size() - 8))
    return RecordStatus::Damaged;
  if (status == RecordStatus::Valid || status == RecordStatus::NewerVersion) *recordStart = end - length;
  return status;
}

RecordStatus readIntegrityRecordAt(FILE* archive, int64_t position, IntegrityRecord& record, int64_t* recordEnd) {
  int64_t available = fileLength(archive) - position;
  std::vector<uint8_t> bytes;
  if (available <= 0 || !readAt(archive, position, sizeof kMagic, bytes) || !startsLikeRecord(bytes.data(), bytes.size()))
    return RecordStatus::Absent;
  // Bytes may follow the record, as many as were appended: read more only while the record is
  // still incomplete.
  for (int64_t chunk = 1 << 16;; chunk *= 2) {
    int64_t size = chunk < available ? chunk : available;
    if (!readAt(archive, position, static_cast<size_t>(size), bytes)) return RecordStatus::Damaged;
    size_t length = 0;
    RecordStatus status = parseIntegrityRecord(bytes.data(), bytes.size(), record, &length);
    if (status == RecordStatus::Valid) *recordEnd = position + static_cast<int64_t>(length);
    if (status != RecordStatus::Damaged || size == available) return status;
  }
}

bool findIntegrityRecordFrom(FILE* archive, int64_t position, IntegrityRecord& record) {
  if (!seekStream(archive, position)) return false;
  size_t matched = 0;  // bytes of the magic matched so far
  for (int64_t at = position;; ++at) {
    int c = std::getc(archive);
    if (c == EOF) return false;
    if (c == kMagic[matched]) {
      ++matched;
    } else if (c == 0xFF) {
      matched = matched == 3 ? 3 : 1;  // a longer run of FF still ends in FF FF FF
    } else {
      matched = 0;
    }
    if (matched < sizeof kMagic) continue;
    int64_t start = at + 1 - static_cast<int64_t>(sizeof kMagic);
    int64_t end = 0;
    if (readIntegrityRecordAt(archive, start, record, &end) == RecordStatus::Valid) return true;
    if (!seekStream(archive, at + 1)) return false;
    matched = 0;
  }
}

}  // namespace kavri
