// SSE2 versions of the mixer kernels: eight 16-bit lanes per step.
#include "common/compiler.h"
#if KAVRI_X86
#include <emmintrin.h>

#include "model/mixer_kernels.h"

namespace kavri::sse2 {

namespace {

// K weight sets at once: each 8-lane step loads the inputs once for all of them. pmaddwd forms
// each pair sum with the same 32-bit wrap as the reference; lane adds wrap too, so the order in
// which the four lanes are combined does not matter.
template <int K>
KAVRI_TARGET("sse2") void weightedSumsOf(const int16_t* x, const int16_t* const* w, int blocks, int32_t* sums) {
  const __m128i* xv = reinterpret_cast<const __m128i*>(x);
  const __m128i* rows[K];
  __m128i acc[K];
  KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
    rows[k] = reinterpret_cast<const __m128i*>(w[k]);
    acc[k] = _mm_setzero_si128();
  }
  for (int i = 0; i < blocks; ++i) {
    __m128i xs = _mm_load_si128(xv + i);
    KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
      acc[k] = _mm_add_epi32(acc[k], _mm_srai_epi32(_mm_madd_epi16(xs, _mm_load_si128(rows[k] + i)), 8));
    }
  }
  KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
    __m128i sum = _mm_add_epi32(acc[k], _mm_shuffle_epi32(acc[k], _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    sums[k] = _mm_cvtsi128_si32(sum);
  }
}

template <int K>
KAVRI_TARGET("sse2") void adjustWeightSetsOf(const int16_t* x, int16_t* const* w, int blocks, const int* errs) {
  const __m128i* xv = reinterpret_cast<const __m128i*>(x);
  const __m128i one = _mm_set1_epi16(1);
  __m128i* rows[K];
  __m128i error[K];
  KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
    rows[k] = reinterpret_cast<__m128i*>(w[k]);
    error[k] = _mm_set1_epi16(static_cast<int16_t>(errs[k]));
  }
  for (int i = 0; i < blocks; ++i) {
    __m128i doubled = _mm_adds_epi16(_mm_load_si128(xv + i), _mm_load_si128(xv + i));
    KAVRI_UNROLL_SETS for (int k = 0; k < K; ++k) {
      // The high half is at most 2^14 in size, so adding 1 cannot saturate.
      __m128i d = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(doubled, error[k]), one), 1);
      _mm_store_si128(rows[k] + i, _mm_adds_epi16(_mm_load_si128(rows[k] + i), d));
    }
  }
}

}  // namespace

KAVRI_TARGET("sse2") int32_t weightedSum(const int16_t* x, const int16_t* w, int n) {
  int32_t sum;
  weightedSumsOf<1>(x, &w, (n + 7) >> 3, &sum);
  return sum;
}

KAVRI_TARGET("sse2") void adjustWeights(const int16_t* x, int16_t* w, int n, int err) {
  adjustWeightSetsOf<1>(x, &w, (n + 7) >> 3, &err);
}

KAVRI_TARGET("sse2") void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums) {
  const int blocks = (n + 7) >> 3;
  inGroupsOfSets(sets, [&](auto group, int first) {
    weightedSumsOf<decltype(group)::value>(x, w + first, blocks, sums + first);
  });
}

KAVRI_TARGET("sse2") void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs) {
  const int blocks = (n + 7) >> 3;
  inGroupsOfSets(sets, [&](auto group, int first) {
    adjustWeightSetsOf<decltype(group)::value>(x, w + first, blocks, errs + first);
  });
}

}  // namespace kavri::sse2
#endif
