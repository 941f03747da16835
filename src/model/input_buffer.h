#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kavri {

// Mixer inputs collected away from the WeightMixer, for models that run on another thread; the
// owner appends them to the mixer in the format's order. Same adding calls as the WeightMixer;
// inputs beyond the capacity are dropped.
class InputBuffer {
 public:
  static constexpr int kCapacity = 256;

  void addInput(int x) {
    if (count_ < kCapacity) values_[count_++] = static_cast<int16_t>(x);
  }
  void addInputs(const int16_t* x, int n) {
    int kept = std::min(n, kCapacity - count_);
    std::memcpy(values_ + count_, x, sizeof(int16_t) * static_cast<size_t>(kept));
    count_ += kept;
  }
  void clear() { count_ = 0; }
  const int16_t* data() const { return values_; }
  int count() const { return count_; }

 private:
  alignas(64) int16_t values_[kCapacity];
  int count_ = 0;
};

// The random words a map running off the main thread draws, in order, from its offset in the
// words ahead (see randomWordsAhead).
struct RandomWords {
  const uint32_t* next;
  uint32_t operator()() { return *next++; }
};

}  // namespace kavri
