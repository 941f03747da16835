/*
 * Updates a CRC-32 byte by byte through a 256-entry table that is computed at compile time and
 * shared by all Crc32 objects.
 */
#include "common/crc32.h"

#include <array>

namespace kavri {

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> entries{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // For i = 128, seven shifts leave 1 and the eighth step gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    entries[i] = c;
  }
  return entries;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

}  // namespace

const uint32_t* Crc32::table() { return kTable.data(); }

void Crc32::add(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) add(bytes[i]);
}

uint32_t crc32Of(const void* data, size_t size) {
  Crc32 crc;
  crc.add(data, size);
  return crc.value();
}

}  // namespace kavri
