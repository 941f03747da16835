// AVX-512 versions of the mixer kernels: thirty-two 16-bit lanes per step; the 8, 16 or 24 lanes
// left when n is not a multiple of 32 go through the AVX2 steps, which measured faster than one
// masked step. Only these functions are compiled for AVX-512, and they are called only where the
// processor and the operating system support it.
//
// The dot-product instruction of AVX512-VNNI would add each pair sum unshifted, so it does not
// give the reference's per-pair rounding; pmaddwd, a shift and an add do.
#include "common/compiler.h"
#if KAVRI_X86
#include <immintrin.h>

#include "model/mixer_kernels.h"
#include "model/mixer_kernels_avx2.h"

// GCC 12's 512-bit shift and extract intrinsics pass a self-initialised "undefined" vector for
// the lanes their mask would keep, and it warns about that vector wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define KAVRI_GCC12_UNDEFINED_VECTORS 1
#endif

namespace kavri::avx512 {

KAVRI_TARGET("avx512f,avx512bw") int32_t weightedSum(const int16_t* x, const int16_t* w, int n) {
  n = (n + 7) & ~7;
  __m512i sum = _mm512_setzero_si512();
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m512i pairs = _mm512_madd_epi16(_mm512_loadu_si512(x + i), _mm512_loadu_si512(w + i));
    sum = _mm512_add_epi32(sum, _mm512_srai_epi32(pairs, 8));
  }
  __m256i half = _mm256_add_epi32(_mm512_castsi512_si256(sum), _mm512_extracti64x4_epi64(sum, 1));
  return avx2::weightedSumFrom(x, w, i, n, half);
}

KAVRI_TARGET("avx512f,avx512bw") void adjustWeights(const int16_t* x, int16_t* w, int n, int err) {
  n = (n + 7) & ~7;
  const __m512i error = _mm512_set1_epi16(static_cast<int16_t>(err));
  const __m512i one = _mm512_set1_epi16(1);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m512i xs = _mm512_loadu_si512(x + i);
    // The high half is at most 2^14 in size, so adding 1 cannot saturate.
    __m512i d = _mm512_srai_epi16(_mm512_add_epi16(_mm512_mulhi_epi16(_mm512_adds_epi16(xs, xs), error), one), 1);
    _mm512_storeu_si512(w + i, _mm512_adds_epi16(_mm512_loadu_si512(w + i), d));
  }
  avx2::adjustWeightsFrom(x, w, i, n, _mm512_castsi512_si256(error));
}

// Set after set: a fused version waits until one can be measured on a processor with AVX-512.
void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums) {
  for (int k = 0; k < sets; ++k) sums[k] = weightedSum(x, w[k], n);
}

void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs) {
  for (int k = 0; k < sets; ++k) adjustWeights(x, w[k], n, errs[k]);
}

}  // namespace kavri::avx512

#ifdef KAVRI_GCC12_UNDEFINED_VECTORS
#pragma GCC diagnostic pop
#endif
#endif
