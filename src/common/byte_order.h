#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kavri {

// Numbers inside the archive's streams and its integrity record are big-endian: most
// significant byte first.

// Writes the 4 bytes of value to a stream.
inline void putBigEndian32(uint32_t value, FILE* out) {
  for (int shift = 24; shift >= 0; shift -= 8) std::putc(static_cast<int>((value >> shift) & 255), out);
}

// Appends the low `bytes` bytes of value (1 to 4) to a buffer.
inline void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes = 4) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The number held in `bytes` bytes (1 to 4) at data; the caller guarantees they are there.
inline uint32_t readBigEndian(const uint8_t* data, int bytes = 4) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | data[i];
  return value;
}

}  // namespace kavri
