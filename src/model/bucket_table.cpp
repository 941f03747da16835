/*
 * Finds a context's run record by hash and check, moving it to the front of its bucket so that
 * position alone records recency.
 */
#include "model/bucket_table.h"

#include <cstring>


namespace kavri {

namespace {
constexpr int kSlotsPerBucket = 8;
inline uint32_t loadCheck(const uint8_t* slot) { return slot[0] | (slot[1] << 8); }
}  // namespace

BucketTable::BucketTable(uint32_t tableBytes) : slotStorage_(tableBytes & ~3u), slotMask_(tableBytes / 4 - 1) {}

RunRecord BucketTable::locate(uint32_t hash, int lastByte) {
  closeRunRecord(slotStorage_.data() + current_, lastByte);

  uint32_t check = (hash ^ (hash >> 16)) & 0xFFFF;
  // Times 8 gives a bucket's first slot: with 16384 slots the mask is 0x3FFF, and hash 3 starts at
  // slot 24.
  uint8_t* bucket = slot((hash * 8) & slotMask_);
  int found = kSlotsPerBucket;
  for (int j = 0; j < kSlotsPerBucket; ++j) {
    uint8_t* candidate = bucket + 4 * j;
    if (candidate[2] == 0) {  // an empty slot is claimed
      candidate[0] = static_cast<uint8_t>(check);
      candidate[1] = static_cast<uint8_t>(check >> 8);
    }
    if (loadCheck(candidate) == check) {
      found = j;
      break;
    }
  }

  if (found > 0) {
    uint8_t moved[4];
    int shifted = found;
    if (found < kSlotsPerBucket) {
      std::memcpy(moved, bucket + 4 * found, 4);
    } else {
      // A full bucket keeps the longer of its two oldest runs.
      shifted = bucket[4 * 7 + 2] > bucket[4 * 6 + 2] ? 6 : 7;
      moved[0] = static_cast<uint8_t>(check);
      moved[1] = static_cast<uint8_t>(check >> 8);
      moved[2] = 0;
      moved[3] = 0;
    }
    // Shifting 7 slots overwrites slot 7; shifting 6 overwrites slot 6 and leaves slot 7 in place.
    std::memmove(bucket + 4, bucket, 4 * static_cast<size_t>(shifted));
    std::memcpy(bucket, moved, 4);
  }
  // Skips the two check bytes, so current_ points at the count.
  current_ = static_cast<uint32_t>(bucket - slotStorage_.data()) + 2;
  return current();
}

}  // namespace kavri
