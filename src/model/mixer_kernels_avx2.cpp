// AVX2 versions of the mixer kernels. Only these functions are compiled for AVX2, so the rest of
// the program runs on any x86-64 processor; they are called only where the processor has AVX2.
#include "model/mixer_kernels_avx2.h"

#if KAVRI_X86
#include "model/mixer_kernels.h"

namespace kavri::avx2 {

KAVRI_TARGET("avx2") int32_t weightedSum(const int16_t* x, const int16_t* w, int n) {
  return weightedSumFrom(x, w, 0, (n + 7) & ~7, _mm256_setzero_si256());
}

KAVRI_TARGET("avx2") void adjustWeights(const int16_t* x, int16_t* w, int n, int err) {
  adjustWeightsFrom(x, w, 0, (n + 7) & ~7, _mm256_set1_epi16(static_cast<int16_t>(err)));
}

namespace {

// K weight sets at once: each 16-lane step loads the inputs once for all of them.
template <int K>
KAVRI_TARGET("avx2") void weightedSumsOf(const int16_t* x, const int16_t* const* w, int n, int32_t* sums) {
  const int16_t* rows[K];
  __m256i acc[K];
  KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
    rows[k] = w[k];
    acc[k] = _mm256_setzero_si256();
  }
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
      __m256i pairs = _mm256_madd_epi16(xs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i)));
      acc[k] = _mm256_add_epi32(acc[k], _mm256_srai_epi32(pairs, 8));
    }
  }
  KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) sums[k] = weightedSumFrom(x, rows[k], i, n, acc[k]);
}

template <int K>
KAVRI_TARGET("avx2") void adjustWeightSetsOf(const int16_t* x, int16_t* const* w, int n, const int* errs) {
  const __m256i one = _mm256_set1_epi16(1);
  int16_t* rows[K];
  __m256i error[K];
  KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
    rows[k] = w[k];
    error[k] = _mm256_set1_epi16(static_cast<int16_t>(errs[k]));
  }
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    __m256i doubled = _mm256_adds_epi16(xs, xs);
    KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
      __m256i* wp = reinterpret_cast<__m256i*>(rows[k] + i);
      // The high half is at most 2^14 in size, so adding 1 cannot saturate.
      __m256i d = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(doubled, error[k]), one), 1);
      _mm256_storeu_si256(wp, _mm256_adds_epi16(_mm256_loadu_si256(wp), d));
    }
  }
  KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) adjustWeightsFrom(x, rows[k], i, n, error[k]);
}

}  // namespace

KAVRI_TARGET("avx2") void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums) {
  n = (n + 7) & ~7;
  inGroupsOfSets(sets, [&](auto group, int first) {
    weightedSumsOf<decltype(group)::value>(x, w + first, n, sums + first);
  });
}

KAVRI_TARGET("avx2") void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs) {
  n = (n + 7) & ~7;
  inGroupsOfSets(sets, [&](auto group, int first) {
    adjustWeightSetsOf<decltype(group)::value>(x, w + first, n, errs + first);
  });
}

}  // namespace kavri::avx2
#endif
