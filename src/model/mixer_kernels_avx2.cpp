// AVX2 versions of the mixer kernels: sixteen 16-bit lanes per step, with one eight-lane step
// when n is an odd multiple of 8. Only these functions are compiled for AVX2, so the rest of the
// program runs on any x86-64 processor; they are called only where the processor has AVX2.
#include "common/compiler.h"
#if KAVRI_X86
#include <immintrin.h>

#include "model/mixer_kernels.h"

namespace kavri::avx2 {

KAVRI_TARGET("avx2") int32_t weightedSum(const int16_t* x, const int16_t* w, int n) {
  n = (n + 7) & ~7;
  // A weight set may start on a 16-byte boundary only, hence unaligned 256-bit loads.
  __m256i sum = _mm256_setzero_si256();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i pairs = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)));
    sum = _mm256_add_epi32(sum, _mm256_srai_epi32(pairs, 8));
  }
  __m128i total = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  if (i < n) {
    __m128i pairs = _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(x + i)),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(w + i)));
    total = _mm_add_epi32(total, _mm_srai_epi32(pairs, 8));
  }
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(total);
}

KAVRI_TARGET("avx2") void adjustWeights(const int16_t* x, int16_t* w, int n, int err) {
  n = (n + 7) & ~7;
  const __m256i error = _mm256_set1_epi16(static_cast<int16_t>(err));
  const __m256i one = _mm256_set1_epi16(1);
  int i = 0;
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
