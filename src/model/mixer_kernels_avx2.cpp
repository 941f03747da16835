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

}  // namespace kavri::avx2
#endif
