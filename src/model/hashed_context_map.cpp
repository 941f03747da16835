#include "model/hashed_context_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/compiler.h"
#include "model/hashing.h"
#include "model/mixer_inputs.h"
#include "model/probability_tables.h"
#include "model/state_table.h"

namespace kavri {

static_assert(DeferredSlots::kMaxSlots == HashedContextMap::kMaxSlots);
static_assert(HistoryMapBank::kMaxMaps >= HashedContextMap::kMaxSlots);

namespace {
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

// The slots (0..6) of the bucket that have the check: bits 2k and 2k + 1 for slot k.
inline unsigned slotsWithCheck(const uint8_t* bucket, uint32_t check) {
#if defined(__SSE2__)
  // All seven checks in one compare; the eighth lane (the recency byte and slot 0's first byte)
  // is masked off. Each lane sets two mask bits.
  __m128i checks = _mm_load_si128(reinterpret_cast<const __m128i*>(bucket));
  __m128i equal = _mm_cmpeq_epi16(checks, _mm_set1_epi16(static_cast<int16_t>(check)));
  return static_cast<unsigned>(_mm_movemask_epi8(equal)) & 0x3FFFu;
#else
  unsigned slots = 0;
  for (int k = 0; k < kSlotsPerBucket; ++k) slots |= (loadCheck(bucket, k) == check ? 3u : 0u) << (2 * k);
  return slots;
#endif
}

// The slot of lowest priority (byte 0 of the slot), the first of equals, leaving out the two
// protected ones (secondRecent may be 15, none). Keys of priority and slot number, the protected
// ones out of reach; no branch depends on them.
inline int slotToReplace(const uint8_t* bucket, int mostRecent, int secondRecent) {
#if defined(__SSE2__)
  // Seven 16-bit lanes of keys, the eighth beyond every key, then a minimum across the lanes.
  __m128i priority = _mm_set1_epi16(0x0EFF);  // still beyond every key if protected
  // The lane number must be a constant, hence the pack.
  [&]<int... k>(std::integer_sequence<int, k...>) {
    ((priority = _mm_insert_epi16(priority, bucket[kFirstSlotByte + kSlotBytes * k], k)), ...);
  }(std::make_integer_sequence<int, kSlotsPerBucket>{});
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i protectedSlots = _mm_or_si128(_mm_cmpeq_epi16(lanes, _mm_set1_epi16(static_cast<int16_t>(mostRecent))),
                                              _mm_cmpeq_epi16(lanes, _mm_set1_epi16(static_cast<int16_t>(secondRecent))));
  priority = _mm_add_epi16(priority, _mm_and_si128(protectedSlots, _mm_set1_epi16(256)));
  __m128i keys = _mm_add_epi16(_mm_slli_epi16(priority, 3), lanes);  // at most 0x7FFF: signed minima hold
  keys = _mm_min_epi16(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 0, 3, 2)));
  keys = _mm_min_epi16(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(2, 3, 0, 1)));
  keys = _mm_min_epi16(keys, _mm_shufflelo_epi16(keys, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(keys) & 7;
#else
  int lowest = 256 * 8;
  for (int k = 0; k < kSlotsPerBucket; ++k) {
    int protectedSlot = (k == mostRecent) | (k == secondRecent);
    int key = (bucket[kFirstSlotByte + kSlotBytes * k] + 256 * protectedSlot) * 8 + k;
    lowest = std::min(lowest, key);
  }
  return lowest & 7;
#endif
}

// The kernels' part of the HistoryMap half, from what the histories predicted. Inlined: called
// once per map and bit, with its set-up and call costing as much as its body.
KAVRI_ALWAYS_INLINE void kernelInputs(const DeferredSlots& slots, const SlotPredictions& predicted, int16_t* inputs) {
  alignas(32) int16_t runs[HashedContextMap::kMaxSlots] = {};
  if (slots.runBits < 8)
    slots.runInputs(slots.runs, slots.runBits, slots.runPartial, slots.count, slots.inputState->runConfidences, runs);
  slots.slotInputs(runs, predicted, slots.count, inputs);
}
}  // namespace

HashedContextMap::HashedContextMap(uint32_t tableBytes, int slotCount, const SlotKernels& kernels)
    : slotCount_(std::clamp(slotCount, 1, kMaxSlots)),
      bucketMask_(tableBytes / kBucketBytes - 1),
      buckets_(tableBytes),
      // Four arrays of K would book 4 * (4K + 64) bytes and one of 4K + 48 entries books as
      // much; the last field's last entry, 47 + K, lies within it.
      slotFields_(static_cast<size_t>(4 * slotCount_ + 48)),
      slotInputs_(slotCount_ <= 8 ? kernels.fewSlotInputs : kernels.slotInputs),
      runInputs_(slotCount_ <= 8 ? kernels.fewRunInputs : kernels.runInputs),
      inputState_(slotCount_) {
  for (int i = 0; i < slotCount_; ++i) {
    slotFields_[kCurrent + i] = slotFields_[kSlotStart + i] = kFirstSlotByte;
    slotFields_[kRun + i] = kFirstSlotByte + kRunRecordByte;
  }
}

void HashedContextMap::setContext(int i, uint32_t hash) {
  uint32_t& context = slotFields_[kContext + i];
  context = slotHash(hash, static_cast<uint32_t>(i));
  bitsSinceSet_ = 0;
  phase_ = 0;
  // The lookup adds the map's partial byte after the next bit: 1 if that bit ends a byte,
  // otherwise one of two neighbouring buckets.
  if (ownPartialByte_ >= 128) {
    prefetchBucket(context, 1);
  } else {
    prefetchBucket(context, 2 * ownPartialByte_);
    prefetchBucket(context, 2 * ownPartialByte_ + 1);
  }
}

inline uint32_t HashedContextMap::findSlot(uint8_t* table, uint32_t bucketMask, uint32_t partialByte,
                                           uint32_t contextHash) {
  uint32_t bucketOffset = ((contextHash + partialByte) & bucketMask) * kBucketBytes;
  uint8_t* bucket = table + bucketOffset;
  uint32_t check = contextHash >> 16;
  // Only lookups write the recency byte and its low nibble is always a slot number 0..6. The
  // most recent slot wins over an earlier one with the same check; otherwise the first does.
  const int recency = bucket[kRecencyByte];
  const int mostRecent = recency & 15;
  const unsigned matches = slotsWithCheck(bucket, check);
  if (matches >> (2 * mostRecent) & 1) return bucketOffset + kFirstSlotByte + kSlotBytes * mostRecent;
  if (matches) {
    const int k = std::countr_zero(matches) >> 1;
    bucket[kRecencyByte] = static_cast<uint8_t>((recency << 4) | k);
    return bucketOffset + kFirstSlotByte + kSlotBytes * k;
  }
  return claimSlot(bucketOffset, check);
}

uint32_t HashedContextMap::claimSlot(uint32_t bucketOffset, uint32_t check) {
  uint8_t* bucket = buckets_.data() + bucketOffset;
  const int recency = bucket[kRecencyByte];
  // The slot of lowest priority gives way, the first of equals; the two most recently used are
  // protected, so one of the other five always does.
  const int victim = slotToReplace(bucket, recency & 15, recency >> 4);
  bucket[kRecencyByte] = static_cast<uint8_t>(0xF0 | victim);
  storeCheck(bucket, victim, check);
  uint32_t slot = bucketOffset + kFirstSlotByte + kSlotBytes * victim;
  std::memset(buckets_.data() + slot, 0, kSlotBytes);
  return slot;
}

int HashedContextMap::mixInto(MixerInputs& mixer, int bit) {
  // The random words come straight from the words ahead, not through the globals on every draw.
  const uint32_t* const firstWord = randomWordsAhead(kMaxSlots);
  RandomWords words{firstWord};
  if (mixer.defersSlots()) {
    // Written in place, where the record's lines were asked for some bits before (through the
    // stack, the wide loads of the copy would wait for the narrow stores of the slot loop).
    DeferredSlots& slots = mixer.deferSlots(slotCount_);
    describeCall(slots, bit);
    const int nonEmpty = moveSlots(bit, words, slots);
    takeRandomWords(static_cast<int>(words.next - firstWord));
    return nonEmpty;
  }
  DeferredSlots slots{};
  describeCall(slots, bit);
  // The kernels may read the lanes past the slot count.
  SlotPredictions predicted;
  predicted.clear();
  const int nonEmpty = moveSlots(bit, words, slots, &predicted);
  takeRandomWords(static_cast<int>(words.next - firstWord));
  constexpr int kBlock = kInputsPerSlot * kMaxSlots;
  const int count = kInputsPerSlot * slotCount_;
  if (int16_t* inPlace = mixer.reserveBlock<kBlock>(count)) {
    kernelInputs(slots, predicted, inPlace);
  } else {
    alignas(32) int16_t inputs[kBlock];
    kernelInputs(slots, predicted, inputs);
    mixer.addInputs(inputs, count);
  }
  return nonEmpty;
}

int HashedContextMap::mixInto(InputBuffer& buffer, int bit, RandomWords& words) {
  DeferredSlots slots{};
  describeCall(slots, bit);
  SlotPredictions predicted;
  predicted.clear();
  int nonEmpty = moveSlots(bit, words, slots, &predicted);
  alignas(32) int16_t inputs[kInputsPerSlot * kMaxSlots];
  kernelInputs(slots, predicted, inputs);
  buffer.addInputs(inputs, kInputsPerSlot * slotCount_);
  return nonEmpty;
}

void HashedContextMap::describeCall(DeferredSlots& slots, int bit) {
  slots.inputState = &inputState_;
  slots.slotInputs = slotInputs_;
  slots.runInputs = runInputs_;
  slots.count = static_cast<uint8_t>(slotCount_);
  slots.bit = static_cast<uint8_t>(bit);
}

void HashedContextMap::fillDeferredSlots(const DeferredSlots& deferred, int16_t* out) {
  alignas(32) int16_t inputs[kInputsPerSlot * kMaxSlots];
  historyInputs(deferred, inputs);
  std::memcpy(out, inputs, sizeof(int16_t) * static_cast<size_t>(deferred.kept));
}

void HashedContextMap::historyInputs(const DeferredSlots& slots, int16_t* inputs) {
  const int count = slots.count;
  const int bit = slots.bit;
  SlotPredictions predicted;
  predicted.clear();
  const int16_t* const logits = tables::logitTable;
  const HistoryMapBank::View histories = slots.inputState->histories.view();
  for (int i = 0; i < count; ++i) {
    uint16_t* const own = histories.tableOf(i);
    histories.learn(own, i, bit);
    const uint8_t state = slots.states[i];
    predicted.set(i, histories.predict(own, i, state), state, logits);
  }
  kernelInputs(slots, predicted, inputs);
}

int HashedContextMap::drawsOfNextCall(int bit) {
  uint8_t* const table = buckets_.data();
  const uint32_t* const current = slotFields_.data() + kCurrent;
  const int slotCount = slotCount_;
  uint8_t saved[kMaxSlots];
  uint32_t drawing = 0;
  for (int i = 0; i < slotCount; ++i) {
    uint8_t* state = table + current[i];
    saved[i] = *state;
    int n = nextState(*state, bit);
    drawing |= static_cast<uint32_t>(n >= 204) << i;
    // Undamped: along a chain of updates of one byte by one bit, whether a later update draws
    // does not depend on the damping of an earlier one.
    *state = static_cast<uint8_t>(n);
  }
  for (int i = slotCount - 1; i >= 0; --i) table[current[i]] = saved[i];

  // Besides the state updates, a call with lookups writes the table in two ways that could
  // change a later slot's update: a lookup clears a slot (its states then start from 0, which
  // never draws), and at a byte start each slot closes its run record, two bytes that may be
  // another slot's state. Either reaching a later slot's state leaves the count to the call.
  if (phase_ == 0) {
    uint32_t partialByte = 2 * static_cast<uint32_t>(ownPartialByte_) + static_cast<uint32_t>(bit);
    if (partialByte >= 256) partialByte = 1;
    const uint32_t* const run = slotFields_.data() + kRun;
    const uint32_t* const context = slotFields_.data() + kContext;
    for (int i = 1; i < slotCount; ++i) {
      if (drawing >> i & 1) {
        uint32_t bucketIndex = current[i] / kBucketBytes;
        for (int j = 0; j < i; ++j)
          if (((context[j] + partialByte) & bucketMask_) == bucketIndex) return -1;
      }
      if (bitsSinceSet_ == 0)
        for (int j = 0; j < i; ++j)
          if (current[i] - run[j] < 2) return -1;
    }
  }
  return std::popcount(drawing);
}

// The slot loop of moveSlots with its per-call conditions fixed: kLookup at phase 0 (bits 0, 2
// and 5 after a setContext), kByteStart on the first call after one, kRuns while the run
// records still speak (fewer than 8 bits since the setContext), kPrefetchLookup when the next
// call looks up within the byte (bits 2 and 5).
template <bool kLookup, bool kByteStart, bool kRuns, bool kLearn, bool kPrefetchLookup>
int HashedContextMap::slotLoop(int bit, RandomWords& draw, DeferredSlots& out, uint32_t stateOffset, int lastByte,
                               SlotPredictions* predicted) {
  // The table is written through byte pointers, which may alias anything, so everything the loop
  // reads more than once is taken into locals first.
  uint8_t* const table = buckets_.data();
  uint32_t* const fields = slotFields_.data();
  uint32_t* const current = fields + kCurrent;
  uint32_t* const slotStart = fields + kSlotStart;
  const uint32_t* const context = fields + kContext;
  uint32_t* const run = fields + kRun;
  RunRecord* const runRecords = out.runs;
  uint8_t* const nextStates = out.states;
  const HistoryMapBank::View histories = inputState_.histories.view();
  const int slotCount = slotCount_;
  const uint32_t bucketMask = bucketMask_;
  const uint32_t partialByte = static_cast<uint32_t>(ownPartialByte_);
  const uint8_t* const nextStateOf = NextStateRows[bit];
  const int16_t* const logits = tables::logitTable;
  // A local copy, or every table store would send the word pointer back through memory.
  RandomWords words = draw;
  int nonEmpty = 0;
  // Every table access, slot by slot in order: a lookup may reuse a slot that a later context
  // slot still points into.
  for (int i = 0; i < slotCount; ++i) {
    if constexpr (kPrefetchLookup) {
      prefetchLine(table + static_cast<size_t>((context[i] + 2 * partialByte) & bucketMask) * kBucketBytes);
      prefetchLine(table + static_cast<size_t>((context[i] + 2 * partialByte + 1) & bucketMask) * kBucketBytes);
    }
    uint8_t* state = table + current[i];
    *state = static_cast<uint8_t>(dampedState(nextStateOf[*state], words));
    uint32_t start;
    if constexpr (kLookup) {
      start = findSlot(table, bucketMask, partialByte, context[i]);
      slotStart[i] = start;
    } else {
      start = slotStart[i];
    }
    uint32_t next = start + stateOffset;
    current[i] = next;
    if constexpr (kByteStart) {
      closeRunRecord(table + run[i], lastByte);
      run[i] = start + kRunRecordByte;
    }
    if constexpr (kRuns) runRecords[i] = loadRunRecord(table + run[i]);
    uint8_t nextState = table[next];
    nonEmpty += nextState != 0;
    // Each slot has a HistoryMap of its own, which no table access touches.
    if constexpr (kLearn) {
      uint16_t* const ownHistory = histories.tableOf(i);
      histories.learn(ownHistory, i, bit);
      predicted->set(i, histories.predict(ownHistory, i, nextState), nextState, logits);
    } else {
      nextStates[i] = nextState;
    }
  }
  draw = words;
  return nonEmpty;
}

int HashedContextMap::moveSlots(int bit, RandomWords& draw, DeferredSlots& out, SlotPredictions* predicted) {
  ownPartialByte_ = 2 * ownPartialByte_ + bit;
  if (ownPartialByte_ >= 256) {
    ownLastByte_ = ownPartialByte_ - 256;
    ownPartialByte_ = 1;
  }
  const int phase = phase_;
  const int bitsSinceSet = bitsSinceSet_;
  const int partialByte = ownPartialByte_;
  // Where the next state lies from the slot start: bit 0 or bits 2 and 5 at 0, then by the bits
  // coded since the lookup.
  const uint32_t stateOffset = phase == 0   ? 0
                               : phase == 1 ? 1 + static_cast<uint32_t>(partialByte & 1)
                                            : 3 + static_cast<uint32_t>(partialByte & 3);
  out.runBits = static_cast<uint8_t>(bitsSinceSet);
  out.runPartial = static_cast<uint8_t>(partialByte);
  auto loop = [&]<bool kLearn>() {
    // A setContext restarts the phases, so a byte start is always a lookup.
    if (bitsSinceSet == 0)
      return slotLoop<true, true, true, kLearn, false>(bit, draw, out, stateOffset, ownLastByte_, predicted);
    if (bitsSinceSet >= 8)
      return phase == 0 ? slotLoop<true, false, false, kLearn, false>(bit, draw, out, stateOffset, 0, predicted)
                        : slotLoop<false, false, false, kLearn, false>(bit, draw, out, stateOffset, 0, predicted);
    // Only a new map's first call, before any setContext, looks up with the next call looking up
    // too; it goes without the prefetch.
    if (phase == 0) return slotLoop<true, false, true, kLearn, false>(bit, draw, out, stateOffset, 0, predicted);
    // The next call looks up (bits 2 and 5; the condition of the phase update below): its
    // buckets are asked for slot by slot.
    return (phase == 2 || bitsSinceSet == 1) && bitsSinceSet < 7
               ? slotLoop<false, false, true, kLearn, true>(bit, draw, out, stateOffset, 0, predicted)
               : slotLoop<false, false, true, kLearn, false>(bit, draw, out, stateOffset, 0, predicted);
  };
  const int nonEmpty = predicted ? loop.template operator()<true>() : loop.template operator()<false>();

  // Every count from 8 on behaves the same, so the counter stops there instead of overflowing.
  if (bitsSinceSet_ < 8) ++bitsSinceSet_;
  phase_ = (phase == 2 || bitsSinceSet == 1) ? 0 : phase + 1;
  return nonEmpty;
}

}  // namespace kavri
