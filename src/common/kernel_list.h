#pragma once
#include <array>
#include <cstddef>
#include <span>

namespace kavri {

// The implementations of one set of kernels that this processor can run: the scalar reference
// first, faster ones after it in the order they are added, the last the one to use. Kernels is
// a struct of a name and function pointers; every implementation gives the reference's results.
template <class Kernels>
class KernelList {
 public:
  explicit KernelList(const Kernels& reference) { add(reference); }

  void addIf(bool available, const Kernels& kernels) {
    if (available) add(kernels);
  }
  std::span<const Kernels> all() const { return {sets_.data(), count_}; }
  const Kernels& fastest() const { return sets_[count_ - 1]; }

 private:
  void add(const Kernels& kernels) { sets_[count_++] = kernels; }

  std::array<Kernels, 4> sets_{};  // scalar, sse2, avx2, avx512
  size_t count_ = 0;
};

}  // namespace kavri
