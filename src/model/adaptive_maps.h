#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "common/compiler.h"
#include "model/probability_tables.h"

namespace kavri {

// Maps a bit-history state to a 16-bit probability that the next bit is 1; learns at rate 1/256.
// Per bit: learn(coded bit) first, then predict(state the updated history gives).
class HistoryMap {
 public:
  HistoryMap();
  void learn(int bit) {
    int v = table_[last_];
    table_[last_] = static_cast<uint16_t>(v + (((bit << 16) - v + 128) >> 8));
  }
  int predict(int state) {
    last_ = state;
    return table_[state];
  }

 private:
  int last_ = 0;
  AlignedArray<uint16_t> table_;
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
