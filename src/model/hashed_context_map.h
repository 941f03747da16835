#pragma once
#include <cstdint>

#include "model/adaptive_maps.h"
#include "common/aligned_array.h"
#include "common/compiler.h"
#include "model/hashing.h"
#include "model/input_buffer.h"
#include "model/mixer_inputs.h"
#include "model/run_record.h"
#include "model/slot_kernels.h"

namespace kavri {

// What a hashed context map keeps from bit to bit for turning its states into inputs, used only
// by the thread that does so: the slots' HistoryMaps and the confidences of their run records.
struct SlotInputState {
  explicit SlotInputState(int slotCount) : histories(slotCount) {}
  HistoryMapBank histories;
  RunConfidences runConfidences;
};

// Bit histories of the current byte under K context slots, kept in a bucketed hash table, plus
// one RunRecord per context (the byte that followed it last time and how often in a row).
//
// Table layout, one 64-byte bucket per line:
//   bytes  0..13  seven 16-bit little-endian checks, one per ContextSlot
//   byte   14     recency: low nibble the slot used most recently, high nibble the one before (15 = none)
//   bytes 15..63  seven 7-byte ContextSlots, slot k at 15 + 7k
// A ContextSlot found at bit 0 of a byte holds the state of bit 0 (byte 0), of bit 1 (bytes 1..2,
// by bit 0) and the context's RunRecord (bytes 3..4). One found at bit 2 holds bits 2, 3 and 4
// (bytes 0, 1..2, 3..6), one found at bit 5 bits 5, 6 and 7 the same way. Byte 0 is also the
// slot's priority when a bucket must give up a slot.
//
// Use, per byte: setContext(i, h) for every slot i at the byte start, then one mixInto per bit.
// Each mixInto adds exactly 6 * K mixer inputs (per slot: the run input, then five from the
// slot's bit history). Bucket lookups happen in the mixInto calls of bits 0, 2 and 5 after a
// setContext (phases 0,1,0,1,2,0,1,2), and again on every third call if no new setContext comes.
// A new map, before its first setContext, looks up at its first two calls and then every third.
// The map sees only the bits of the calls made to it: when its owner skips it, its own byte
// state, phase and bit counter go on from where they stopped (that is part of the format).
class HashedContextMap {
 public:
  static constexpr int kMaxSlots = SlotKernels::kLanes;
  static constexpr int kInputsPerSlot = 6;
  static constexpr uint32_t kBucketBytes = 64;

  // tableBytes / 64 must be a power of two (at least 1) and slotCount 1..kMaxSlots; books the
  // table, the slot fields (as four arrays of K would be) and the K HistoryMaps, in that order.
  // The kernels are those the processor runs best unless a test names others.
  HashedContextMap(uint32_t tableBytes, int slotCount, const SlotKernels& kernels = selectedSlotKernels());

  // Sets the context hash of slot i for the coming byte and restarts the phase sequence.
  // Prefetches the bucket the next lookup of this slot will read.
  void setContext(int i, uint32_t hash);

  // Asks the processor early for the bucket that setContext(i, hash) at the coming byte start
  // would have the lookup read, when the next mixInto completes the map's byte. Changes nothing.
  void prefetchNextByte(int i, uint32_t hash) const {
    if (ownPartialByte_ >= 128) prefetchBucket(slotHash(hash, static_cast<uint32_t>(i)), 1);
  }

  // bit is the bit coded last. Updates every slot's history with it, finds the histories for the
  // next bit, adds 6 * K inputs to mixer and returns how many slots have a non-zero state for the
  // next bit (0..K). Where the mixer defers slots, the inputs are left to fillDeferredSlots.
  int mixInto(MixerInputs& mixer, int bit);

  // Fills the inputs a mixInto deferred, at out, through the map's HistoryMaps: where the mixing
  // runs, once per deferral and in the order of the deferrals of each map.
  static void fillDeferredSlots(const DeferredSlots& deferred, int16_t* out);

  // The same for a map that runs off the main thread: the inputs go to inputs, and the damped
  // state updates draw their random words from words, in order, instead of the words ahead.
  int mixInto(InputBuffer& inputs, int bit, RandomWords& words);

  // How many random words the next mixInto with this bit will draw, replaying the state
  // updates slot by slot (two slots may share a state byte), or -1 when one of its lookups might
  // clear a state that a later slot updates (then only the call itself can tell). The table is
  // left as it was.
  int drawsOfNextCall(int bit);

  int slotCount() const { return slotCount_; }
  // The raw bucket bytes, and where a slot's next state lives (byte offsets into the table);
  // for inspection.
  uint8_t* bucket(uint32_t index) { return buckets_.data() + static_cast<size_t>(index) * 64; }
  uint32_t currentOffset(int i) const { return slotFields_[kCurrent + i]; }
  uint32_t slotStartOffset(int i) const { return slotFields_[kSlotStart + i]; }
  uint32_t runOffset(int i) const { return slotFields_[kRun + i]; }

 private:
  // Finds or claims the ContextSlot of contextHash in its bucket, at the map's partial byte
  // partialByte; returns its byte offset. table, bucketMask and partialByte are buckets_.data(),
  // bucketMask_ and ownPartialByte_, passed in so that a loop keeps them in registers.
  uint32_t findSlot(uint8_t* table, uint32_t bucketMask, uint32_t partialByte, uint32_t contextHash);
  // The part of findSlot when no slot has the check: the slot of lowest priority, the two most
  // recently used left out, is cleared for it.
  uint32_t claimSlot(uint32_t bucketOffset, uint32_t check);
  // Inline, as the maps ask for two buckets per slot before each lookup.
  void prefetchBucket(uint32_t contextHash, int partialByte) const {
    prefetchLine(buckets_.data() + static_cast<size_t>((contextHash + static_cast<uint32_t>(partialByte)) & bucketMask_) *
                                             kBucketBytes);
  }
  // The table half of mixInto, drawing random words from draw: writes each slot's run record
  // and next state to out and returns how many of those states are non-zero.
  // If predicted is given, each slot's history also learns the bit here and puts its prediction
  // for the slot's next state in predicted (the states are then not written to out); the caller
  // zeroes the lanes from K on.
  int moveSlots(int bit, RandomWords& draw, DeferredSlots& out, SlotPredictions* predicted = nullptr);
  template <bool kLookup, bool kByteStart, bool kRuns, bool kLearn, bool kPrefetchLookup>
  int slotLoop(int bit, RandomWords& draw, DeferredSlots& out, uint32_t stateOffset, int lastByte,
               SlotPredictions* predicted);
  // Writes what the HistoryMap half of a call with this bit needs, but the states, the run
  // records and their bits (which moveSlots writes).
  void describeCall(DeferredSlots& slots, int bit);
  // The HistoryMap half: the slots' histories learn the bit, then the 6 inputs of each slot are
  // written to inputs (6 * kMaxSlots entries).
  static void historyInputs(const DeferredSlots& slots, int16_t* inputs);

  int slotCount_;
  uint32_t bucketMask_;
  AlignedArray<uint8_t> buckets_;
  // Four per-slot arrays at fixed distances in one, so that the slot loop reaches all four
  // through one register: where each slot's next state, slot start and run record lie (byte
  // offsets into buckets_, not pointers, so the booking is the same on every platform), and its
  // context hash. Booked as four arrays of slotCount would be.
  static constexpr int kCurrent = 0;
  static constexpr int kSlotStart = kMaxSlots;
  static constexpr int kContext = 2 * kMaxSlots;
  static constexpr int kRun = 3 * kMaxSlots;
  AlignedArray<uint32_t> slotFields_;
  SlotKernels::SlotInputs slotInputs_;
  SlotKernels::RunInputs runInputs_;
  int bitsSinceSet_ = 1;
  int phase_ = 0;
  int ownLastByte_ = 0;
  int ownPartialByte_ = 1;
  // Last and on cache lines of its own: where the mixing thread learns through it, the fields
  // above, which the model thread writes on every bit, must not share a line with it.
  alignas(64) SlotInputState inputState_;
};

}  // namespace kavri
