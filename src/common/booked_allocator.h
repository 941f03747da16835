#pragma once
#include <cstddef>
#include <new>
#include <vector>

#include "common/memory_ledger.h"

namespace kavri {

// Standard allocator that books what it holds in the MemoryLedger, for the large buffers outside
// the models (the dictionaries), so the exit report tells the memory a run really used.
template <typename T>
struct BookedAllocator {
  using value_type = T;
  BookedAllocator() = default;
  template <typename U>
  BookedAllocator(const BookedAllocator<U>&) {}

  T* allocate(size_t n) {
    MemoryLedger::book(static_cast<int64_t>(n * sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    MemoryLedger::release(static_cast<int64_t>(n * sizeof(T)));
    ::operator delete(p);
  }
  template <typename U>
  bool operator==(const BookedAllocator<U>&) const { return true; }
};

template <typename T>
using BookedVector = std::vector<T, BookedAllocator<T>>;

}  // namespace kavri
