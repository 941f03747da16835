#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file_metadata.h"

namespace kavri {

// The metadata of one entry as the integrity record keeps it, big-endian:
//   flags (1 byte: 1 = permission bits present, 2 = modification time present),
//   permission bits (2 bytes), seconds since 1970 (8 bytes, signed), nanoseconds (4 bytes).
// Absent parts are written as zeros. A later version may append bytes; readers skip them.
constexpr size_t metadataFieldLength = 15;

std::vector<uint8_t> encodeMetadataField(const FileMetadata& metadata);

// False (and *metadata left without mode and time) when the field is too short or its
// values are out of range: such an entry is extracted without its metadata.
bool decodeMetadataField(const uint8_t* bytes, size_t length, FileMetadata* metadata);

}  // namespace kavri
