// AVX2 version of the slot inputs: sixteen slots per step. Only these functions are compiled for
// AVX2 and they are called only where the processor has it.
#include "common/compiler.h"
#if KAVRI_X86
#include <immintrin.h>

#include "model/probability_tables.h"
#include "model/slot_kernels.h"

namespace kavri::avx2 {

namespace {

// x, y, z hold, in each 128-bit half, four 32-bit pairs of inputs of four slots; slot k's six
// inputs are x[k] y[k] z[k]. Writes the low half's slots at low and the high half's at high.
KAVRI_TARGET("avx2") void interleaveStore3(__m256i x, __m256i y, __m256i z, int16_t* low, int16_t* high) {
  __m256 xy0 = _mm256_castsi256_ps(_mm256_unpacklo_epi32(x, y));
  __m256 zx0 = _mm256_castsi256_ps(_mm256_unpacklo_epi32(z, x));
  __m256 yz0 = _mm256_castsi256_ps(_mm256_unpacklo_epi32(y, z));
  __m256 xy1 = _mm256_castsi256_ps(_mm256_unpackhi_epi32(x, y));
  __m256 zx1 = _mm256_castsi256_ps(_mm256_unpackhi_epi32(z, x));
  __m256 yz1 = _mm256_castsi256_ps(_mm256_unpackhi_epi32(y, z));
  __m256 a = _mm256_shuffle_ps(xy0, zx0, _MM_SHUFFLE(3, 0, 1, 0));
  __m256 b = _mm256_shuffle_ps(yz0, xy1, _MM_SHUFFLE(1, 0, 3, 2));
  __m256 c = _mm256_shuffle_ps(zx1, yz1, _MM_SHUFFLE(3, 2, 3, 0));
  _mm_storeu_ps(reinterpret_cast<float*>(low), _mm256_castps256_ps128(a));
  _mm_storeu_ps(reinterpret_cast<float*>(low + 8), _mm256_castps256_ps128(b));
  _mm_storeu_ps(reinterpret_cast<float*>(low + 16), _mm256_castps256_ps128(c));
  _mm_storeu_ps(reinterpret_cast<float*>(high), _mm256_extractf128_ps(a, 1));
  _mm_storeu_ps(reinterpret_cast<float*>(high + 8), _mm256_extractf128_ps(b, 1));
  _mm_storeu_ps(reinterpret_cast<float*>(high + 16), _mm256_extractf128_ps(c, 1));
}

}  // namespace

KAVRI_TARGET("avx2") void slotInputs(const int16_t* run, const SlotPredictions& predicted, int, int16_t* out) {
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i two = _mm256_set1_epi16(2);
  const __m256i full = _mm256_set1_epi16(255);
  __m256i probability = _mm256_load_si256(reinterpret_cast<const __m256i*>(predicted.p));
  __m256i stretched = _mm256_srai_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(predicted.logit)), 2);
  __m256i sides = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(predicted.sides)));
  __m256i noZeros = _mm256_cmpeq_epi16(_mm256_and_si256(sides, one), one);
  __m256i noOnes = _mm256_cmpeq_epi16(_mm256_and_si256(sides, two), two);
  __m256i p8 = _mm256_srli_epi16(probability, 8);
  __m256i rest = _mm256_sub_epi16(full, p8);
  __m256i runs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run));
  __m256i spread = _mm256_sub_epi16(_mm256_add_epi16(p8, p8), full);
  __m256i sided = _mm256_sub_epi16(_mm256_and_si256(noZeros, stretched), _mm256_and_si256(noOnes, stretched));
  __m256i towardOne = _mm256_sub_epi16(_mm256_and_si256(noZeros, p8), _mm256_and_si256(noOnes, rest));
  __m256i towardZero = _mm256_sub_epi16(_mm256_and_si256(noOnes, p8), _mm256_and_si256(noZeros, rest));
  // unpacklo takes slots 0..3 and 8..11, unpackhi slots 4..7 and 12..15.
  interleaveStore3(_mm256_unpacklo_epi16(runs, stretched), _mm256_unpacklo_epi16(spread, sided),
                   _mm256_unpacklo_epi16(towardOne, towardZero), out, out + 48);
  interleaveStore3(_mm256_unpackhi_epi16(runs, stretched), _mm256_unpackhi_epi16(spread, sided),
                   _mm256_unpackhi_epi16(towardOne, towardZero), out + 24, out + 72);
}

namespace {

// Keeps the sixteen records at r in known, with their confidences looked up. Takes and returns
// no vectors, which would have its callers realign the stack.
KAVRI_TARGET("avx2") KAVRI_COLD void lookUpConfidences(const RunRecord* r, RunConfidences& known) {
  const uint8_t* const L = tables::scaledLogTable;
  const __m256i confidence = _mm256_slli_epi16(
      _mm256_set_epi16(L[r[15].count + 1], L[r[14].count + 1], L[r[13].count + 1], L[r[12].count + 1],
                       L[r[11].count + 1], L[r[10].count + 1], L[r[9].count + 1], L[r[8].count + 1],
                       L[r[7].count + 1], L[r[6].count + 1], L[r[5].count + 1], L[r[4].count + 1],
                       L[r[3].count + 1], L[r[2].count + 1], L[r[1].count + 1], L[r[0].count + 1]),
      3);
  _mm256_store_si256(reinterpret_cast<__m256i*>(known.records), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(known.confidence), confidence);
}

}  // namespace

KAVRI_TARGET("avx2") void runInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known,
                                    int16_t* out) {
  const __m256i one = _mm256_set1_epi16(1);
  // Each lane holds a record, count in the low byte and the byte in the high one.
  const __m256i records = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs));
  const __m256i same = _mm256_cmpeq_epi16(records, _mm256_load_si256(reinterpret_cast<const __m256i*>(known.records)));
  // Two mask bits per lane; for count 16 the cast drops the bit the shift sets, leaving every bit set.
  const uint32_t counted = static_cast<uint32_t>(uint64_t{1} << (2 * count)) - 1;
  if ((~static_cast<uint32_t>(_mm256_movemask_epi8(same)) & counted) != 0) lookUpConfidences(runs, known);
  const __m256i confidence = _mm256_load_si256(reinterpret_cast<const __m256i*>(known.confidence));
  const __m256i bytes = _mm256_srli_epi16(records, 8);
  const __m256i agrees = _mm256_cmpeq_epi16(
      _mm256_srl_epi16(_mm256_or_si256(bytes, _mm256_set1_epi16(256)), _mm_cvtsi32_si128(8 - bits)),
      _mm256_set1_epi16(static_cast<int16_t>(partial)));
  // 0 where the recorded byte's next bit is 1, all ones where it is 0: negates by xor and sub.
  const __m256i negate =
      _mm256_sub_epi16(_mm256_and_si256(_mm256_srl_epi16(bytes, _mm_cvtsi32_si128(7 - bits)), one), one);
  const __m256i signedConfidence = _mm256_sub_epi16(_mm256_xor_si256(confidence, negate), negate);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_and_si256(signedConfidence, agrees));
}

}  // namespace kavri::avx2
#endif
