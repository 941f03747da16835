// SSE2 version of the slot inputs: eight slots per step. The arithmetic and the interleaving
// into six inputs per slot run in 16-bit lanes; the run inputs' table reads stay scalar (SSE2
// has no gather).
#include "common/compiler.h"
#if KAVRI_X86
#include <emmintrin.h>

#include "model/probability_tables.h"
#include "model/slot_kernels.h"

namespace kavri::sse2 {

namespace {

KAVRI_TARGET("sse2") void interleaveStore3(__m128i x, __m128i y, __m128i z, int16_t* out) {
  // x, y, z hold four 32-bit pairs each: (run, st), (2p8-255, (z-o)st), (the last two inputs).
  // Slot k's six inputs are x[k] y[k] z[k].
  __m128 xy0 = _mm_castsi128_ps(_mm_unpacklo_epi32(x, y));  // x0 y0 x1 y1
  __m128 zx0 = _mm_castsi128_ps(_mm_unpacklo_epi32(z, x));  // z0 x0 z1 x1
  __m128 yz0 = _mm_castsi128_ps(_mm_unpacklo_epi32(y, z));  // y0 z0 y1 z1
  __m128 xy1 = _mm_castsi128_ps(_mm_unpackhi_epi32(x, y));  // x2 y2 x3 y3
  __m128 zx1 = _mm_castsi128_ps(_mm_unpackhi_epi32(z, x));  // z2 x2 z3 x3
  __m128 yz1 = _mm_castsi128_ps(_mm_unpackhi_epi32(y, z));  // y2 z2 y3 z3
  _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_shuffle_ps(xy0, zx0, _MM_SHUFFLE(3, 0, 1, 0)));
  _mm_storeu_ps(reinterpret_cast<float*>(out + 8), _mm_shuffle_ps(yz0, xy1, _MM_SHUFFLE(1, 0, 3, 2)));
  _mm_storeu_ps(reinterpret_cast<float*>(out + 16), _mm_shuffle_ps(zx1, yz1, _MM_SHUFFLE(3, 2, 3, 0)));
}

}  // namespace

KAVRI_TARGET("sse2") void slotInputs(const int16_t* run, const SlotPredictions& predicted, int count,
                                     int16_t* out) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i two = _mm_set1_epi16(2);
  const __m128i full = _mm_set1_epi16(255);
  for (int base = 0; base < count; base += 8) {
    __m128i probability = _mm_load_si128(reinterpret_cast<const __m128i*>(predicted.p + base));
    __m128i stretched = _mm_srai_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(predicted.logit + base)), 2);
    __m128i sides = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(predicted.sides + base)),
                                      _mm_setzero_si128());
    __m128i noZeros = _mm_cmpeq_epi16(_mm_and_si128(sides, one), one);  // all ones or zero
    __m128i noOnes = _mm_cmpeq_epi16(_mm_and_si128(sides, two), two);
    __m128i p8 = _mm_srli_epi16(probability, 8);
    __m128i rest = _mm_sub_epi16(full, p8);
    __m128i runs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + base));
    __m128i spread = _mm_sub_epi16(_mm_add_epi16(p8, p8), full);
    __m128i sided = _mm_sub_epi16(_mm_and_si128(noZeros, stretched), _mm_and_si128(noOnes, stretched));
    __m128i towardOne = _mm_sub_epi16(_mm_and_si128(noZeros, p8), _mm_and_si128(noOnes, rest));
    __m128i towardZero = _mm_sub_epi16(_mm_and_si128(noOnes, p8), _mm_and_si128(noZeros, rest));
    int16_t* o = out + 6 * base;
    interleaveStore3(_mm_unpacklo_epi16(runs, stretched), _mm_unpacklo_epi16(spread, sided),
                     _mm_unpacklo_epi16(towardOne, towardZero), o);
    interleaveStore3(_mm_unpackhi_epi16(runs, stretched), _mm_unpackhi_epi16(spread, sided),
                     _mm_unpackhi_epi16(towardOne, towardZero), o + 24);
  }
}

namespace {

// Keeps the eight records at r in known's lanes from base on, with their confidences looked up.
KAVRI_TARGET("sse2") KAVRI_COLD void lookUpConfidences(const RunRecord* r, RunConfidences& known, int base) {
  const uint8_t* const logs = tables::scaledLogTable;
  const __m128i confidence = _mm_slli_epi16(
      _mm_set_epi16(logs[r[7].count + 1], logs[r[6].count + 1], logs[r[5].count + 1], logs[r[4].count + 1],
                    logs[r[3].count + 1], logs[r[2].count + 1], logs[r[1].count + 1], logs[r[0].count + 1]),
      3);
  _mm_store_si128(reinterpret_cast<__m128i*>(known.records + base), _mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
  _mm_store_si128(reinterpret_cast<__m128i*>(known.confidence + base), confidence);
}

// The run inputs of the eight slots from base on, the first lanes of them (all 8 at most) counted.
KAVRI_TARGET("sse2") KAVRI_ALWAYS_INLINE void runInputsOf8(const RunRecord* runs, int base, int lanes, int bits,
                                                            int partial, RunConfidences& known, int16_t* out) {
  const RunRecord* r = runs + base;
  const __m128i one = _mm_set1_epi16(1);
  // Each lane holds a record, count in the low byte and the byte in the high one.
  const __m128i records = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
  const __m128i same = _mm_cmpeq_epi16(records, _mm_load_si128(reinterpret_cast<const __m128i*>(known.records + base)));
  // Two mask bits per lane.
  const unsigned counted = lanes >= 8 ? 0xFFFFu : (1u << (2 * lanes)) - 1;
  if ((~static_cast<unsigned>(_mm_movemask_epi8(same)) & counted) != 0) lookUpConfidences(r, known, base);
  const __m128i confidence = _mm_load_si128(reinterpret_cast<const __m128i*>(known.confidence + base));
  const __m128i bytes = _mm_srli_epi16(records, 8);
  // The recorded bytes' first bits, with a leading 1 as in partial.
  const __m128i recorded = _mm_srl_epi16(_mm_or_si128(bytes, _mm_set1_epi16(256)), _mm_cvtsi32_si128(8 - bits));
  const __m128i agrees = _mm_cmpeq_epi16(recorded, _mm_set1_epi16(static_cast<int16_t>(partial)));
  // 0 where the recorded byte's next bit is 1, all ones where it is 0: negates by xor and sub.
  const __m128i negate = _mm_sub_epi16(_mm_and_si128(_mm_srl_epi16(bytes, _mm_cvtsi32_si128(7 - bits)), one), one);
  const __m128i signedConfidence = _mm_sub_epi16(_mm_xor_si128(confidence, negate), negate);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + base), _mm_and_si128(signedConfidence, agrees));
}

}  // namespace

KAVRI_TARGET("sse2") void runInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known,
                                    int16_t* out) {
  for (int base = 0; base < count; base += 8) runInputsOf8(runs, base, count - base, bits, partial, known, out);
}

KAVRI_TARGET("sse2") void fewRunInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known,
                                       int16_t* out) {
  runInputsOf8(runs, 0, count, bits, partial, known, out);
}

}  // namespace kavri::sse2
#endif
