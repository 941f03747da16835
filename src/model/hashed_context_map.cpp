#include "model/hashed_context_map.h"

#include <cstring>

#include "model/hashing.h"
#include "model/probability_tables.h"
#include "model/state_table.h"
#include "model/weight_mixer.h"

namespace kavri {

namespace {
constexpr uint32_t kBucketBytes = 64;
constexpr int kRecencyByte = 14;
constexpr uint32_t kFirstSlotByte = 15;
constexpr uint32_t kSlotBytes = 7;
constexpr int kSlotsPerBucket = 7;
constexpr uint32_t kRunRecordByte = 3;

// Checks are stored little-endian whatever the host, so the table bytes mean the same everywhere.
inline uint32_t loadCheck(const uint8_t* bucket, int k) { return bucket[2 * k] | (bucket[2 * k + 1] << 8); }
inline void storeCheck(uint8_t* bucket, int k, uint32_t check) {
  bucket[2 * k] = static_cast<uint8_t>(check);
  bucket[2 * k + 1] = static_cast<uint8_t>(check >> 8);
}
}  // namespace

HashedContextMap::HashedContextMap(uint32_t tableBytes, int slotCount)
    : slotCount_(slotCount),
      bucketMask_(tableBytes / kBucketBytes - 1),
      buckets_(tableBytes),
      current_(static_cast<size_t>(slotCount)),
      slotStart_(static_cast<size_t>(slotCount)),
      context_(static_cast<size_t>(slotCount)),
      run_(static_cast<size_t>(slotCount)),
      historyMaps_(new HistoryMap[static_cast<size_t>(slotCount)]) {
  for (int i = 0; i < slotCount_; ++i) {
    current_[i] = slotStart_[i] = kFirstSlotByte;
    run_[i] = kFirstSlotByte + kRunRecordByte;
  }
}

void HashedContextMap::prefetchBucket(uint32_t contextHash, int partialByte) const {
  __builtin_prefetch(buckets_.data() + static_cast<size_t>((contextHash + static_cast<uint32_t>(partialByte)) & bucketMask_) *
                                           kBucketBytes);
}

void HashedContextMap::setContext(int i, uint32_t hash) {
  context_[i] = slotHash(hash, static_cast<uint32_t>(i));
  bitsSinceSet_ = 0;
  phase_ = 0;
  // The lookup adds the map's partial byte after the next bit: 1 if that bit ends a byte,
  // otherwise one of two neighbouring buckets.
  if (ownPartialByte_ >= 128) {
    prefetchBucket(context_[i], 1);
  } else {
    prefetchBucket(context_[i], 2 * ownPartialByte_);
    prefetchBucket(context_[i], 2 * ownPartialByte_ + 1);
  }
}

uint32_t HashedContextMap::findSlot(uint32_t contextHash) {
  uint32_t bucketOffset = ((contextHash + static_cast<uint32_t>(ownPartialByte_)) & bucketMask_) * kBucketBytes;
  uint8_t* bucket = buckets_.data() + bucketOffset;
  uint32_t check = contextHash >> 16;
  int recency = bucket[kRecencyByte];
  // Only lookups write the recency byte and its low nibble is always a slot number 0..6.
  int mostRecent = recency & 15;
  if (loadCheck(bucket, mostRecent) == check) return bucketOffset + kFirstSlotByte + kSlotBytes * mostRecent;

  int secondRecent = recency >> 4;
  int victim = 0;
  int victimPriority = 256;
  for (int k = 0; k < kSlotsPerBucket; ++k) {
    if (loadCheck(bucket, k) == check) {
      bucket[kRecencyByte] = static_cast<uint8_t>((recency << 4) | k);
      return bucketOffset + kFirstSlotByte + kSlotBytes * k;
    }
    int priority = bucket[kFirstSlotByte + kSlotBytes * k];
    if (k != mostRecent && k != secondRecent && priority < victimPriority) {
      victim = k;
      victimPriority = priority;
    }
  }
  // Two slots are protected, so one of the other five always gives way.
  bucket[kRecencyByte] = static_cast<uint8_t>(0xF0 | victim);
  storeCheck(bucket, victim, check);
  uint32_t slot = bucketOffset + kFirstSlotByte + kSlotBytes * victim;
  std::memset(buckets_.data() + slot, 0, kSlotBytes);
  return slot;
}

int HashedContextMap::mixInto(WeightMixer& mixer, int bit) {
  ownPartialByte_ = 2 * ownPartialByte_ + bit;
  if (ownPartialByte_ >= 256) {
    ownLastByte_ = ownPartialByte_ - 256;
    ownPartialByte_ = 1;
  }
  uint8_t* table = buckets_.data();
  int nonEmpty = 0;
  // Slots are handled strictly one after the other: a lookup may reuse a slot that a later
  // context slot still points into.
  for (int i = 0; i < slotCount_; ++i) {
    uint8_t* state = table + current_[i];
    *state = static_cast<uint8_t>(nextStateDamped(*state, bit));

    uint32_t next;
    if (phase_ == 0)
      next = slotStart_[i] = findSlot(context_[i]);
    else if (phase_ == 1)
      next = slotStart_[i] + 1 + static_cast<uint32_t>(ownPartialByte_ & 1);
    else
      next = slotStart_[i] + 3 + static_cast<uint32_t>(ownPartialByte_ & 3);
    current_[i] = next;

    if (bitsSinceSet_ == 0) {
      closeRunRecord(table + run_[i], ownLastByte_);
      run_[i] = slotStart_[i] + kRunRecordByte;
    }
    mixer.addInput(bitsSinceSet_ < 8 ? runInput(loadRunRecord(table + run_[i]), bitsSinceSet_, ownPartialByte_) : 0);

    int s = table[next];
    HistoryMap& history = historyMaps_[i];
    history.learn(bit);
    int p = history.predict(s);
    int stretched = logit(p >> 4) >> 2;
    int p8 = p >> 8;
    int noZeros = zeroCount(s) == 0;
    int noOnes = oneCount(s) == 0;
    mixer.addInput(stretched);
    mixer.addInput(2 * p8 - 255);
    mixer.addInput((noZeros - noOnes) * stretched);
    mixer.addInput((noZeros ? p8 : 0) - (noOnes ? 255 - p8 : 0));
    mixer.addInput((noOnes ? p8 : 0) - (noZeros ? 255 - p8 : 0));
    nonEmpty += s != 0;
  }

  int before = bitsSinceSet_;
  // Every count from 8 on behaves the same, so the counter stops there instead of overflowing.
  if (bitsSinceSet_ < 8) ++bitsSinceSet_;
  phase_ = (phase_ == 2 || before == 1) ? 0 : phase_ + 1;
  // The lookups at bits 2 and 5 read one of two neighbouring buckets, depending on the coming bit.
  if (phase_ == 0 && bitsSinceSet_ < 8) {
    for (int i = 0; i < slotCount_; ++i) {
      prefetchBucket(context_[i], 2 * ownPartialByte_);
      prefetchBucket(context_[i], 2 * ownPartialByte_ + 1);
    }
  }
  return nonEmpty;
}

}  // namespace kavri
