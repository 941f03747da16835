#pragma once
// The AVX2 loops of the mixer kernels, starting at any lane i that is a multiple of 8: sixteen
// lanes per step, then one eight-lane step when 8 are left. Inline, so that the AVX-512 version
// finishes the lanes its 32-lane steps leave with them. Callable only where the processor has AVX2.
#include "common/compiler.h"
#if KAVRI_X86
#include <immintrin.h>

#include <cstdint>

namespace kavri::avx2 {

// Adds the shifted pair sums of lanes i..n-1 to acc and returns the total of its lanes. Lane adds
// wrap like the reference's total, so the order in which lanes are combined does not matter.
KAVRI_TARGET("avx2") inline int32_t weightedSumFrom(const int16_t* x, const int16_t* w, int i, int n, __m256i acc) {
  // A weight set may start on a 16-byte boundary only, hence unaligned 256-bit loads.
  for (; i + 16 <= n; i += 16) {
    __m256i pairs = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)));
    acc = _mm256_add_epi32(acc, _mm256_srai_epi32(pairs, 8));
  }
  __m128i total = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  if (i < n) {
    __m128i pairs = _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(x + i)),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(w + i)));
    total = _mm_add_epi32(total, _mm_srai_epi32(pairs, 8));
  }
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(total);
}

// Updates w[i..n-1]; error holds err as a 16-bit value in every lane.
KAVRI_TARGET("avx2") inline void adjustWeightsFrom(const int16_t* x, int16_t* w, int i, int n, __m256i error) {
  const __m256i one = _mm256_set1_epi16(1);
  for (; i + 16 <= n; i += 16) {
    __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    __m256i* wp = reinterpret_cast<__m256i*>(w + i);
    // The high half is at most 2^14 in size, so adding 1 cannot saturate.
    __m256i d = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(_mm256_adds_epi16(xs, xs), error), one), 1);
    _mm256_storeu_si256(wp, _mm256_adds_epi16(_mm256_loadu_si256(wp), d));
  }
  if (i < n) {
    __m128i xs = _mm_load_si128(reinterpret_cast<const __m128i*>(x + i));
    __m128i* wp = reinterpret_cast<__m128i*>(w + i);
    __m128i d = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(_mm_adds_epi16(xs, xs), _mm256_castsi256_si128(error)),
                                             _mm256_castsi256_si128(one)),
                               1);
    _mm_store_si128(wp, _mm_adds_epi16(_mm_load_si128(wp), d));
  }
}

}  // namespace kavri::avx2
#endif
