#pragma once
#include <cstddef>
#include <cstdint>

namespace kavri {

// The common reflected CRC-32 (polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF):
// the CRC of "123456789" is 0xCBF43926. Bytes are added one by one or in blocks, in order.
class Crc32 {
 public:
  void add(uint8_t byte) { state_ = table()[(state_ ^ byte) & 255] ^ (state_ >> 8); }
  void add(const void* data, size_t size);
  uint32_t value() const { return ~state_; }

 private:
  static const uint32_t* table();
  uint32_t state_ = 0xFFFFFFFFu;
};

// The CRC-32 of one block.
uint32_t crc32Of(const void* data, size_t size);

}  // namespace kavri
