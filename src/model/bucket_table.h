#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "common/compiler.h"
#include "model/run_record.h"

namespace kavri {

// RunRecords of long contexts, eight 4-byte slots {16-bit check, count, byte} to a bucket, each
// bucket ordered by recency (slot 0 the most recently used). Adds no mixer inputs itself: its
// owner turns current() into one with runInput.
class BucketTable {
 public:
  // tableBytes is cut down to a multiple of 4; tableBytes / 4 must be a power of two, at least 8.
  explicit BucketTable(uint32_t tableBytes);

  // Closes the current record with lastByte (the byte just coded), then finds or creates the
  // record of the 32-bit context hash and makes it current. A new record has count 0. When the
  // bucket is full the new record takes slot 0 and slot 7 is dropped, or slot 6 if slot 7 has
  // the higher count. Call once per byte, at its start.
  RunRecord locate(uint32_t hash, int lastByte);

  // Asks the processor for the bucket a locate of hash will read; changes nothing.
  void prefetch(uint32_t hash) const { prefetchLine(slotStorage_.data() + static_cast<size_t>((hash * 8) & slotMask_) * 4); }

  // The record found by the latest locate (before the first, slot 0 of bucket 0).
  RunRecord current() const { return loadRunRecord(slotStorage_.data() + current_); }

  // Slot j of the table as raw bytes (check low byte, check high byte, count, byte); for inspection.
  uint8_t* slot(uint32_t j) { return slotStorage_.data() + static_cast<size_t>(j) * 4; }

 private:
  AlignedArray<uint8_t> slotStorage_;
  uint32_t slotMask_;
  uint32_t current_ = 2;  // byte offset of the current record
};

}  // namespace kavri
