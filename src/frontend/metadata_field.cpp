/*
 * Packs a file's permission bits and modification time into a fixed-length record field and
 * unpacks them again. A flag byte says which parts are present, and both directions put zero in an
 * absent part. Adding and looking up use the same type and version, so metadataOf finds what
 * addMetadataField stored.
 */
#include "frontend/metadata_field.h"

#include "common/byte_order.h"

namespace kavri {

namespace {

constexpr uint8_t kHasMode = 1;
constexpr uint8_t kHasTime = 2;

}  // namespace

std::vector<uint8_t> encodeMetadataField(const FileMetadata& metadata) {
  std::vector<uint8_t> field;
  field.push_back(static_cast<uint8_t>((metadata.hasMode ? kHasMode : 0) | (metadata.hasTime ? kHasTime : 0)));
  // The mask keeps the low 12 bits: 0100644 is stored as 0644, which the decoder's range check
  // accepts.
  appendBigEndian(field, metadata.hasMode ? metadata.mode & 07777 : 0, 2);
  // Going through unsigned keeps times before 1970: -1 becomes eight FF bytes, and the decoder's
  // signed cast gives -1 back.
  uint64_t seconds = metadata.hasTime ? static_cast<uint64_t>(metadata.seconds) : 0;
  appendBigEndian(field, static_cast<uint32_t>(seconds >> 32));
  appendBigEndian(field, static_cast<uint32_t>(seconds));
  appendBigEndian(field, metadata.hasTime ? metadata.nanoseconds : 0);
  return field;
}

bool decodeMetadataField(const uint8_t* bytes, size_t length, FileMetadata* metadata) {
  *metadata = FileMetadata();
  if (length < metadataFieldLength) return false;
  uint8_t flags = bytes[0];
  uint32_t mode = readBigEndian(bytes + 1, 2);
  uint64_t seconds = (static_cast<uint64_t>(readBigEndian(bytes + 3)) << 32) | readBigEndian(bytes + 7);
  uint32_t nanoseconds = readBigEndian(bytes + 11);
  // Tested before the flags, so a bad value rejects the field even in a part marked absent.
  if (mode > 07777 || nanoseconds >= 1000000000u) return false;
  metadata->hasMode = (flags & kHasMode) != 0;
  metadata->mode = metadata->hasMode ? mode : 0;
  metadata->hasTime = (flags & kHasTime) != 0;
  metadata->seconds = metadata->hasTime ? static_cast<int64_t>(seconds) : 0;
  metadata->nanoseconds = metadata->hasTime ? nanoseconds : 0;
  return true;
}

void addMetadataField(RecordEntry& entry, const FileMetadata& metadata) {
  entry.addField(FIELD_FILE_METADATA, metadataFieldVersion, encodeMetadataField(metadata));
}

std::optional<FileMetadata> metadataOf(const RecordEntry& entry) {
  const RecordField* field = entry.find(FIELD_FILE_METADATA, metadataFieldVersion);
  FileMetadata metadata;
  if (!field || !decodeMetadataField(field->data.data(), field->data.size(), &metadata)) return std::nullopt;
  return metadata;
}

}  // namespace kavri
