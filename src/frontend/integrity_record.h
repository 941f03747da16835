#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace kavri {

// The integrity record that follows the payload's flush byte. It starts with FF FF FF, the three
// bytes the payload decoder reads past the flush byte (a missing byte reads as 255 too), so an
// archive decodes the same with or without it. Layout, numbers big-endian:
//
//   3  FF FF FF
//   4  magic "KVIR"
//   1  record version (1)
//   4  entry count N
//   4  CRC-32 of the archive header, from its first byte up to and including 0x1A
//   N entries, in header order:
//      4  CRC-32 of the restored bytes
//      4  length F of the fields that follow
//      F  fields, each: 1 type, 1 version, 2 length L, L bytes of data
//   4  CRC-32 of every record byte before it, from FF FF FF on
//   4  length of the whole record, from FF FF FF to this field included
//
// A reader skips fields whose type or version it does not know, so new fields need no new
// record version.

// Field types. A type keeps its meaning for ever; a changed layout takes a new field version.
enum RecordFieldType : uint8_t {
  // Version 1: 4 bytes, the CRC-32 of the parsed content of the dictionaries the entry's text
  // transform used (WordDictionary::contentCrc).
  FIELD_DICTIONARY_CONTENT = 1,
  // Version 1: 15 bytes, the file's permission bits and modification time (see metadata_field.h).
  FIELD_FILE_METADATA = 2,
};

struct RecordField {
  uint8_t type = 0;
  uint8_t version = 0;
  std::vector<uint8_t> data;  // at most 65535 bytes
};

struct RecordEntry {
  uint32_t contentCrc = 0;
  std::vector<RecordField> fields;  // all fields of the entry, known or not, in stored order

  // The first field of that type and version, or null.
  const RecordField* find(uint8_t type, uint8_t version) const;
  // Appends a field; data must fit in 65535 bytes.
  void addField(uint8_t type, uint8_t version, std::vector<uint8_t> data);
  // The dictionary content CRC, when the entry's transform used dictionaries.
  std::optional<uint32_t> dictionaryCrc() const;
  void setDictionaryCrc(uint32_t crc);
};

struct IntegrityRecord {
  uint32_t headerCrc = 0;
  std::vector<RecordEntry> entries;
};

inline constexpr uint8_t kRecordVersion = 1;
// Bytes of a record without entries; each entry adds 8 plus its fields.
inline constexpr size_t kEmptyRecordLength = 24;

// The record's bytes, FF FF FF first. Requires each field's data to fit in 65535 bytes.
std::vector<uint8_t> encodeIntegrityRecord(const IntegrityRecord& record);

enum class RecordStatus {
  Valid,        // parsed, and its own CRC matches
  Absent,       // the bytes do not begin with FF FF FF and the magic
  Damaged,      // begins like a record but is cut short, malformed or fails its CRC
  NewerVersion  // a record version this reader does not know
};

// Parses a record that begins at bytes[0] and may be followed by other bytes; *length gets the
// record's length when Valid.
RecordStatus parseIntegrityRecord(const uint8_t* bytes, size_t size, IntegrityRecord& record, size_t* length);

// Looks for the record from the end of an archive: its last 4 bytes give the record length, and
// the record must lie after the payload's first byte (payloadStart). Valid gives the record and
// *recordStart (its FF FF FF). NewerVersion, with *recordStart, is a record of a version this
// reader does not know whose own CRC matches. Anything else means there is no valid record at the
// end (none was written, it was cut or damaged, or bytes were appended). The stream position is
// changed.
RecordStatus findIntegrityRecordAtEnd(FILE* archive, int64_t payloadStart, IntegrityRecord& record,
                                      int64_t* recordStart);

// Parses the record that starts at position (right after the flush byte): Valid, Absent when
// nothing like a record is there (also at the end of the file), or Damaged. *recordEnd gets the
// position after a Valid record. The stream position is changed.
RecordStatus readIntegrityRecordAt(FILE* archive, int64_t position, IntegrityRecord& record, int64_t* recordEnd);

// Looks for a valid record anywhere from position on, for an archive whose payload did not end
// where its record begins (damage, with bytes appended). The stream position is changed.
bool findIntegrityRecordFrom(FILE* archive, int64_t position, IntegrityRecord& record);

}  // namespace kavri
