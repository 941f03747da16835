#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/large_pages.h"
#include "common/memory_ledger.h"

namespace kavri {

// Zero-filled heap array whose first element lies on a 64-byte boundary (on a large-page boundary
// for large tables). It books its element bytes plus 64 in the MemoryLedger before it allocates (so a failed request still counts toward
// the peak) and releases the same amount when destroyed. Out of memory ends the process.
// Slots that would hold pointers hold 32-bit offsets instead, so the booking is the same everywhere.
template <typename T>
class AlignedArray {
 public:
  AlignedArray() = default;
  explicit AlignedArray(size_t count) { allocate(count); }
  ~AlignedArray() { reset(); }
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;

  void allocate(size_t count) {
    reset();
    size_t bytes = count * sizeof(T);
    bookedBytes_ = static_cast<int64_t>(bytes + 64);
    MemoryLedger::book(bookedBytes_);
    // A large table starts on a large-page boundary instead (see large_pages.h); the pages
    // before it are never touched, so they take no memory.
    size_t alignment = bytes >= kLargePage ? kLargePage : 64;
    // Whole cache lines, so that no other allocation shares the last one: a small array written
    // on one core (a mixer's outputs on the mixing thread) beside an object read on another
    // would pass that line back and forth on every bit. The booking stays as above.
    size_t wholeLines = (bytes + 63) / 64 * 64;
    raw_ = std::calloc(wholeLines + alignment, 1);
    if (!raw_) outOfMemory();
    uintptr_t address = (reinterpret_cast<uintptr_t>(raw_) & ~uintptr_t(alignment - 1)) + alignment;
    data_ = reinterpret_cast<T*>(address);
    count_ = count;
    if (alignment == kLargePage) adviseLargePages(data_, bytes);
  }

  void reset() {
    if (bookedBytes_) MemoryLedger::release(bookedBytes_);
    std::free(raw_);
    raw_ = nullptr;
    data_ = nullptr;
    count_ = 0;
    bookedBytes_ = 0;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return count_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  void* raw_ = nullptr;
  T* data_ = nullptr;
  size_t count_ = 0;
  int64_t bookedBytes_ = 0;
};

}  // namespace kavri
