#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "common/compiler.h"
#include "model/probability_tables.h"

namespace kavri {

// One step of a HistoryMap entry toward the coded bit, at rate 1/256.
inline void learnHistoryEntry(uint16_t& entry, int bit) {
  // The rounding is added to the target, which a loop over many entries computes once.
  const int roundedTarget = (bit << 16) + 128;
  int v = entry;
  entry = static_cast<uint16_t>(v + ((roundedTarget - v) >> 8));
}

// Maps a bit-history state to a 16-bit probability that the next bit is 1; learns at rate 1/256.
// Per bit: learn(coded bit) first, then predict(state the updated history gives).
class HistoryMap {
 public:
  HistoryMap();
  void learn(int bit) { learnHistoryEntry(table_[last_], bit); }
  int predict(int state) {
    last_ = state;
    return table_[state];
  }

 private:
  int last_ = 0;
  AlignedArray<uint16_t> table_;
};

// count HistoryMaps in one block, one after another, for a map that runs them in one loop: map i
// learns and predicts as a HistoryMap would, through one base pointer and no object per map.
// Books exactly what count HistoryMaps book: each table sits in a stride of 288 entries, the 256
// of a HistoryMap's table and what its own booking adds, which also spreads the tables over the
// cache's sets.
class HistoryMapBank {
 public:
  static constexpr uint32_t kStride = 288;
  static constexpr int kMaxMaps = 16;
  // count 1..kMaxMaps.
  explicit HistoryMapBank(int count);

  // The bank through two raw pointers, for a loop that also writes through byte pointers (which
  // may alias anything): kept in locals, or in a record for another thread, they are not read
  // back from the bank after each store.
  struct View {
    uint16_t* table;
    uint32_t* last;
    // own is map i's table, tableOf(i).
    uint16_t* tableOf(int i) const { return table + static_cast<size_t>(i) * kStride; }
    void learn(uint16_t* own, int i, int bit) const { learnHistoryEntry(own[last[i]], bit); }
    int predict(uint16_t* own, int i, int state) const {
      last[i] = static_cast<uint32_t>(state);
      return own[state];
    }
  };
  View view() { return {table_.data(), last_}; }

 private:
  AlignedArray<uint16_t> table_;
  // Per map, the state its last prediction read; not booked, as a HistoryMap's own is not.
  uint32_t last_[kMaxMaps] = {};
};

// Refines a 12-bit probability under a context through 33 adaptive points spaced 128 apart in the
// logit domain; starts as the identity. Per bit: learn(coded bit) before the next refine.
class RefineMap {
 public:
  explicit RefineMap(int contexts);
  int refine(int p, int context) {
    int s = logit(p);
    int w = s & 127;
    index_ = ((s + 2048) >> 7) + context * 33;
    return (table_[index_] * (128 - w) + table_[index_ + 1] * w) >> 11;
  }
  void learn(int bit) {
    int g = (bit << 16) + (bit << 8) - bit - bit;
    table_[index_] = static_cast<uint16_t>(table_[index_] + ((g - table_[index_]) >> 8));
    table_[index_ + 1] = static_cast<uint16_t>(table_[index_ + 1] + ((g - table_[index_ + 1]) >> 8));
  }
  // Asks the processor for the 33 points of a context (they may span two cache lines); changes nothing.
  void prefetch(int context) const {
    const uint16_t* points = table_.data() + static_cast<size_t>(context) * 33;
    prefetchLine(points);
    prefetchLine(points + 32);
  }

 private:
  int index_ = 0;
  int contexts_;
  AlignedArray<uint16_t> table_;
};

}  // namespace kavri
