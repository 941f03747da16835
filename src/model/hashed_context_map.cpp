#include "model/hashed_context_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first slot (0..6) of the bucket that has the check, or -1.
inline int firstSlotWithCheck(const uint8_t* bucket, uint32_t check) {
#if defined(__SSE2__)
  // All seven checks in one compare; the eighth lane (the recency byte and slot 0's first byte)
  // is masked off. Each lane sets two mask bits.
  __m128i checks = _mm_load_si128(reinterpret_cast<const __m128i*>(bucket));
  __m128i equal = _mm_cmpeq_epi16(checks, _mm_set1_epi16(static_cast<int16_t>(check)));
  unsigned byteMask = static_cast<unsigned>(_mm_movemask_epi8(equal)) & 0x3FFFu;
  return byteMask ? std::countr_zero(byteMask) >> 1 : -1;
#else
  for (int k = 0; k < kSlotsPerBucket; ++k)
    if (loadCheck(bucket, k) == check) return k;
  return -1;
#endif
}
}  // namespace

HashedContextMap::HashedContextMap(uint32_t tableBytes, int slotCount)
    : slotCount_(std::clamp(slotCount, 1, kMaxSlots)),
      bucketMask_(tableBytes / kBucketBytes - 1),
      buckets_(tableBytes),
      current_(static_cast<size_t>(slotCount_)),
      slotStart_(static_cast<size_t>(slotCount_)),
      context_(static_cast<size_t>(slotCount_)),
      run_(static_cast<size_t>(slotCount_)),
      historyMaps_(new HistoryMap[static_cast<size_t>(slotCount_)]) {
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

  if (int k = firstSlotWithCheck(bucket, check); k >= 0) {
    bucket[kRecencyByte] = static_cast<uint8_t>((recency << 4) | k);
    return bucketOffset + kFirstSlotByte + kSlotBytes * k;
  }
  int secondRecent = recency >> 4;
  int victim = 0;
  int victimPriority = 256;
  for (int k = 0; k < kSlotsPerBucket; ++k) {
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
  // The table is written through byte pointers, which may alias anything, so everything the loop
  // reads more than once is taken into locals first.
  uint8_t* const table = buckets_.data();
  uint32_t* const current = current_.data();
  uint32_t* const slotStart = slotStart_.data();
  const uint32_t* const context = context_.data();
  uint32_t* const run = run_.data();
  HistoryMap* const historyMaps = historyMaps_.get();
  const int16_t* const logitTable = tables::logitTable;
  const int slotCount = slotCount_;
  const int phase = phase_;
  const int bitsSinceSet = bitsSinceSet_;
  const int partialByte = ownPartialByte_;
  const int lastByte = ownLastByte_;

  int16_t inputs[kInputsPerSlot * kMaxSlots];
  int16_t* input = inputs;
  int nonEmpty = 0;
  // Slots are handled strictly one after the other: a lookup may reuse a slot that a later
  // context slot still points into.
  for (int i = 0; i < slotCount; ++i) {
    uint8_t* state = table + current[i];
    *state = static_cast<uint8_t>(nextStateDamped(*state, bit));

    uint32_t next;
    if (phase == 0)
      next = slotStart[i] = findSlot(context[i]);
    else if (phase == 1)
      next = slotStart[i] + 1 + static_cast<uint32_t>(partialByte & 1);
    else
      next = slotStart[i] + 3 + static_cast<uint32_t>(partialByte & 3);
    current[i] = next;

    if (bitsSinceSet == 0) {
      closeRunRecord(table + run[i], lastByte);
      run[i] = slotStart[i] + kRunRecordByte;
    }
    int runValue = bitsSinceSet < 8 ? runInput(loadRunRecord(table + run[i]), bitsSinceSet, partialByte) : 0;

    int s = table[next];
    HistoryMap& history = historyMaps[i];
    history.learn(bit);
    int p = history.predict(s);
    int stretched = logitTable[p >> 4] >> 2;
    int p8 = p >> 8;
    int noZeros = zeroCount(s) == 0;
    int noOnes = oneCount(s) == 0;
    input[0] = static_cast<int16_t>(runValue);
    input[1] = static_cast<int16_t>(stretched);
    input[2] = static_cast<int16_t>(2 * p8 - 255);
    input[3] = static_cast<int16_t>((noZeros - noOnes) * stretched);
    input[4] = static_cast<int16_t>((noZeros ? p8 : 0) - (noOnes ? 255 - p8 : 0));
    input[5] = static_cast<int16_t>((noOnes ? p8 : 0) - (noZeros ? 255 - p8 : 0));
    input += kInputsPerSlot;
    nonEmpty += s != 0;
  }
  mixer.addInputs(inputs, kInputsPerSlot * slotCount);

  // Every count from 8 on behaves the same, so the counter stops there instead of overflowing.
  if (bitsSinceSet_ < 8) ++bitsSinceSet_;
  phase_ = (phase == 2 || bitsSinceSet == 1) ? 0 : phase + 1;
  // The lookups at bits 2 and 5 read one of two neighbouring buckets, depending on the coming bit.
  if (phase_ == 0 && bitsSinceSet_ < 8) {
    for (int i = 0; i < slotCount; ++i) {
      prefetchBucket(context[i], 2 * partialByte);
      prefetchBucket(context[i], 2 * partialByte + 1);
    }
  }
  return nonEmpty;
}

}  // namespace kavri
