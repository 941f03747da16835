#pragma once
#include <cstdint>

namespace kavri {

// Hash of up to five values; missing values count as 0xFFFFFFFF. Products are added, then folded.
inline uint32_t combineHash(uint32_t x1, uint32_t x2, uint32_t x3 = 0xFFFFFFFFu, uint32_t x4 = 0xFFFFFFFFu,
                            uint32_t x5 = 0xFFFFFFFFu) {
  uint32_t h = x1 * 200002979u + x2 * 30005491u + x3 * 50004239u + x4 * 70004807u + x5 * 110002499u;
  return h ^ (h >> 9) ^ (x1 >> 2) ^ (x2 >> 3) ^ (x3 >> 4) ^ (x4 >> 5) ^ (x5 >> 6);
}

// Spreads a context hash for slot i of a HashedContextMap, so equal contexts of different slots differ.
inline uint32_t slotHash(uint32_t h, uint32_t i) {
  uint32_t x = h * 987654323u + i;
  x = (x << 16) | (x >> 16);
  return x * 123456791u + i;
}

}  // namespace kavri
