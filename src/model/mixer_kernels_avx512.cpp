// AVX-512 versions of the mixer kernels: thirty-two 16-bit lanes per step, and one masked step
// for the 8, 16 or 24 lanes left when n is not a multiple of 32. Only these functions are
// compiled for AVX-512, and they are called only where the processor and the operating system
// support it.
//
// The dot-product instruction of AVX512-VNNI would add each pair sum unshifted, so it does not
// give the reference's per-pair rounding; pmaddwd, a shift and an add do.
#include "common/compiler.h"
#if KAVRI_X86
#include <immintrin.h>

#include "model/mixer_kernels.h"

#define KAVRI_AVX512 KAVRI_TARGET("avx512f,avx512bw")

// GCC 12's 512-bit shift and extract intrinsics pass a self-initialised "undefined" vector for
// the lanes their mask would keep, and it warns about that vector wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define KAVRI_GCC12_UNDEFINED_VECTORS 1
#endif

namespace kavri::avx512 {

namespace {

// The lanes i..n-1 of a step that has fewer than 32; a masked load reads zeros elsewhere and
// cannot fault there, a masked store leaves the memory there untouched.
KAVRI_AVX512 __mmask32 laneMask(int count) { return (uint32_t{1} << count) - 1; }

KAVRI_AVX512 __m512i shiftedPairs(__m512i x, __m512i w) { return _mm512_srai_epi32(_mm512_madd_epi16(x, w), 8); }

// The high half is at most 2^14 in size, so adding 1 cannot saturate.
KAVRI_AVX512 __m512i adjusted(__m512i x, __m512i w, __m512i error) {
  __m512i d = _mm512_mulhi_epi16(_mm512_adds_epi16(x, x), error);
  return _mm512_adds_epi16(w, _mm512_srai_epi16(_mm512_add_epi16(d, _mm512_set1_epi16(1)), 1));
}

}  // namespace

KAVRI_AVX512 int32_t weightedSum(const int16_t* x, const int16_t* w, int n) {
  n = (n + 7) & ~7;
  // A weight set may start on a 16-byte boundary only, hence unaligned loads.
  __m512i sum = _mm512_setzero_si512();
  int i = 0;
  for (; i + 32 <= n; i += 32) sum = _mm512_add_epi32(sum, shiftedPairs(_mm512_loadu_si512(x + i), _mm512_loadu_si512(w + i)));
  if (i < n) {
    // Zero lanes give zero pairs, which add nothing.
    __mmask32 rest = laneMask(n - i);
    sum = _mm512_add_epi32(sum, shiftedPairs(_mm512_maskz_loadu_epi16(rest, x + i), _mm512_maskz_loadu_epi16(rest, w + i)));
  }
  // Lane adds wrap like the reference's total, so the order of the reduction does not matter.
  __m256i half = _mm256_add_epi32(_mm512_castsi512_si256(sum), _mm512_extracti64x4_epi64(sum, 1));
  __m128i total = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(total);
}

KAVRI_AVX512 void adjustWeights(const int16_t* x, int16_t* w, int n, int err) {
  n = (n + 7) & ~7;
  const __m512i error = _mm512_set1_epi16(static_cast<int16_t>(err));
  int i = 0;
  for (; i + 32 <= n; i += 32)
    _mm512_storeu_si512(w + i, adjusted(_mm512_loadu_si512(x + i), _mm512_loadu_si512(w + i), error));
  if (i < n) {
    __mmask32 rest = laneMask(n - i);
    __m512i ws = adjusted(_mm512_maskz_loadu_epi16(rest, x + i), _mm512_maskz_loadu_epi16(rest, w + i), error);
    _mm512_mask_storeu_epi16(w + i, rest, ws);
  }
}

}  // namespace kavri::avx512

#ifdef KAVRI_GCC12_UNDEFINED_VECTORS
#pragma GCC diagnostic pop
#endif
#endif
