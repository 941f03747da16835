#include "frontend/metadata_field.h"

namespace kavri {

namespace {

constexpr uint8_t kHasMode = 1;
constexpr uint8_t kHasTime = 2;

void putBigEndian(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t getBigEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

std::vector<uint8_t> encodeMetadataField(const FileMetadata& metadata) {
  std::vector<uint8_t> field;
  field.push_back(static_cast<uint8_t>((metadata.hasMode ? kHasMode : 0) | (metadata.hasTime ? kHasTime : 0)));
  putBigEndian(&field, metadata.hasMode ? metadata.mode & 07777 : 0, 2);
  putBigEndian(&field, metadata.hasTime ? static_cast<uint64_t>(metadata.seconds) : 0, 8);
  putBigEndian(&field, metadata.hasTime ? metadata.nanoseconds : 0, 4);
  return field;
}

bool decodeMetadataField(const uint8_t* bytes, size_t length, FileMetadata* metadata) {
  *metadata = FileMetadata();
  if (length < metadataFieldLength) return false;
  uint8_t flags = bytes[0];
  uint32_t mode = static_cast<uint32_t>(getBigEndian(bytes + 1, 2));
  int64_t seconds = static_cast<int64_t>(getBigEndian(bytes + 3, 8));
  uint32_t nanoseconds = static_cast<uint32_t>(getBigEndian(bytes + 11, 4));
  if (mode > 07777 || nanoseconds >= 1000000000u) return false;
  metadata->hasMode = (flags & kHasMode) != 0;
  metadata->mode = metadata->hasMode ? mode : 0;
  metadata->hasTime = (flags & kHasTime) != 0;
  metadata->seconds = metadata->hasTime ? seconds : 0;
  metadata->nanoseconds = metadata->hasTime ? nanoseconds : 0;
  return true;
}

}  // namespace kavri
