#pragma once
#include <cstdint>
#include <span>
#include <type_traits>

#include "common/compiler.h"

namespace kavri {

// The mixer's inner loops over signed 16-bit lanes, for one weight set and for several at once,
// written once per instruction set. Every version gives results identical to the scalar
// reference, bit for bit.
//
// Both arrays hold at least n rounded up to a multiple of 8 elements and start on a 16-byte
// boundary (a weight set lies a multiple of 8 weights into a 64-byte aligned array). n is rounded
// up to a multiple of 8 by the kernel; the caller has filled the inputs that far.
//
// weightedSum: the sum over pairs j of (x[2j]*w[2j] + x[2j+1]*w[2j+1]) >> 8. Each pair is a
// wrapping 32-bit sum of two signed 16x16 products (it reaches 2^31 when all four values are
// -32768), shifted arithmetically before it is added; the total wraps as a 32-bit integer.
//
// adjustWeights: err is taken as a signed 16-bit value; for each i, d = high half of the 32-bit
// product sat16(2*x[i]) * err, d = (d + 1) >> 1, w[i] = sat16(w[i] + d).
//
// weightedSums and adjustWeightSets do the same for each of sets weight sets w[0..sets-1] (with
// the error errs[k] for set k) over the same inputs: a mixer's selections in one pass, so that
// each input is loaded once for all of them. Sets that overlap must be the same set; one given
// twice is adjusted twice, as by two calls in turn.
struct MixerKernels {
  const char* name;
  int32_t (*weightedSum)(const int16_t* x, const int16_t* w, int n);
  void (*adjustWeights)(const int16_t* x, int16_t* w, int n, int err);
  void (*weightedSums)(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums);
  void (*adjustWeightSets)(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs);
};

namespace scalar {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums);
void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs);
}  // namespace scalar

#if KAVRI_X86
namespace sse2 {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums);
void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs);
}  // namespace sse2

namespace avx2 {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums);
void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs);
}  // namespace avx2

namespace avx512 {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums);
void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs);
}  // namespace avx512
#endif

// For the fused kernels, which are templates on the number of sets K: calls
// run(std::integral_constant<int, K>(), first) for the sets first..first+K-1, in groups of four
// and one group of the 1..3 left (a mixer passes at most four, so one call).
template <typename Run>
inline void inGroupsOfSets(int sets, Run run) {
  int first = 0;
  for (; first + 4 <= sets; first += 4) run(std::integral_constant<int, 4>(), first);
  switch (sets - first) {
    case 3: run(std::integral_constant<int, 3>(), first); break;
    case 2: run(std::integral_constant<int, 2>(), first); break;
    case 1: run(std::integral_constant<int, 1>(), first); break;
    default: break;
  }
}

// Every kernel set this processor can run, the scalar reference first and the fastest last.
std::span<const MixerKernels> availableMixerKernels();

// The fastest set this processor runs, chosen on the first call and fixed for the process.
// A WeightMixer copies it at construction, so mixing or adapting a bit's selections costs one
// indirect call whose target never changes (and so is always predicted).
const MixerKernels& selectedMixerKernels();

}  // namespace kavri
