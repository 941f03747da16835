#pragma once
#include <cstdint>
#include <span>

#include "common/compiler.h"

namespace kavri {

// The mixer's two inner loops over signed 16-bit lanes, written once per instruction set. Every
// version gives results identical to the scalar reference, bit for bit.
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
struct MixerKernels {
  const char* name;
  int32_t (*weightedSum)(const int16_t* x, const int16_t* w, int n);
  void (*adjustWeights)(const int16_t* x, int16_t* w, int n, int err);
};

namespace scalar {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
}  // namespace scalar

#if KAVRI_X86
namespace sse2 {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
}  // namespace sse2

namespace avx2 {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
}  // namespace avx2

namespace avx512 {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
}  // namespace avx512
#endif

// Every kernel set this processor can run, the scalar reference first and the fastest last.
std::span<const MixerKernels> availableMixerKernels();

// The fastest set this processor runs, chosen on the first call and fixed for the process.
// A WeightMixer copies it at construction, so each weight set costs one indirect call whose
// target never changes (and so is always predicted).
const MixerKernels& selectedMixerKernels();

}  // namespace kavri
