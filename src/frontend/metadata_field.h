#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/integrity_record.h"
#include "platform/file_metadata.h"

namespace kavri {

// The metadata of one entry as its integrity record field (FIELD_FILE_METADATA, version 1)
// keeps it, big-endian:
//   flags (1 byte: 1 = permission bits present, 2 = modification time present),
//   permission bits (2 bytes), seconds since 1970 (8 bytes, signed), nanoseconds (4 bytes).
// Absent parts are written as zeros. A later version may append bytes; readers skip them.
constexpr size_t metadataFieldLength = 15;
constexpr uint8_t metadataFieldVersion = 1;

std::vector<uint8_t> encodeMetadataField(const FileMetadata& metadata);

// False (and *metadata left without mode and time) when the field is too short or its
// values are out of range: such an entry is extracted without its metadata.
bool decodeMetadataField(const uint8_t* bytes, size_t length, FileMetadata* metadata);

// Adds the metadata field to a record entry.
void addMetadataField(RecordEntry& entry, const FileMetadata& metadata);

// The metadata a record entry holds; none for entries of archives made before it was stored,
// and for a field that does not decode.
std::optional<FileMetadata> metadataOf(const RecordEntry& entry);

}  // namespace kavri
