#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/aligned_array.h"
#include "model/mixer_kernels.h"

namespace kavri {
namespace {

TEST(MixerKernelsTest, ScalarReferenceKnownValues) {
  AlignedArray<int16_t> x(8), w(8);
  // All four values of a pair at -32768: the pair sum 2^31 wraps to -2^31 before the shift.
  for (int i = 0; i < 8; ++i) x[i] = w[i] = -32768;
  EXPECT_EQ(scalar::weightedSum(x.data(), w.data(), 8), -(1 << 25));
  // The shift applies to each pair, so it rounds toward minus infinity pair by pair.
  for (int i = 0; i < 8; ++i) x[i] = w[i] = 0;
  x[0] = 256;
  w[0] = 128;
  EXPECT_EQ(scalar::weightedSum(x.data(), w.data(), 8), 128);
  x[0] = -1, w[0] = 1, x[2] = -1, w[2] = 1;
  EXPECT_EQ(scalar::weightedSum(x.data(), w.data(), 8), -2);
  // A count that is not a multiple of 8 covers the whole group of 8.
  x[0] = 0, x[2] = 0, x[7] = 512, w[7] = 1;
  EXPECT_EQ(scalar::weightedSum(x.data(), w.data(), 3), 2);

  struct Update {
    int x, err, weight, expected;
  } updates[] = {
      {2047, 28672, 32000, 32767},   // d = 896 saturates
      {2047, 28672, 0, 896},         //
      {32767, -32768, 0, -8192},     // 2x saturates to 32767; high half -16384; (d + 1) >> 1
      {-32768, -32768, 0, 8192},     // 2x saturates to -32768; high half 16384
      {-32768, -32768, 32767, 32767},
      {32767, 32767, -32768, -32768 + 8192},
      {1, -1, 5, 5},                 // high half -1, (d + 1) >> 1 = 0
      {2047, 65536 + 28672, 0, 896},  // err truncated to 16 bits: 28672
      {100, 65535, 7, 7},            // err 65535 is -1 as 16 bits: high half -1, then 0
      {1000, 65536 - 28665, 0, -437},  // err -28665 arrives as its 16-bit pattern
  };
  for (const Update& u : updates) {
    AlignedArray<int16_t> ux(8), uw(8);
    ux[0] = static_cast<int16_t>(u.x);
    uw[0] = static_cast<int16_t>(u.weight);
    scalar::adjustWeights(ux.data(), uw.data(), 8, u.err);
    EXPECT_EQ(uw[0], u.expected) << u.x << " " << u.err << " " << u.weight;
  }
}

int16_t randomLane(std::mt19937& random) {
  // Half of the lanes take an extreme or small value, so saturation and wrap cases are frequent.
  static constexpr int16_t special[] = {-32768, -32767, 32767, 32766, -16384, 16383, 16384, -1, 0, 1, 2047, -2047};
  if (random() & 1) return special[random() % std::size(special)];
  return static_cast<int16_t>(random());
}

TEST(MixerKernelsTest, EveryVersionMatchesTheScalarReference) {
  auto kernels = availableMixerKernels();
  ASSERT_GE(kernels.size(), 1u);
  EXPECT_STREQ(kernels[0].name, "scalar");
  for (const MixerKernels& k : kernels) RecordProperty(k.name, "available");

  const int errors[] = {-28665, 28672, 0, 1, -1, 7, -7, 32767, -32768, 65535, 65536 + 100, -40000, 100000};
  // For 32-lane steps: rests of 8, 16 and 24 lanes, alone and after whole steps, and none (32, 64).
  const int sizes[] = {0, 3, 8, 16, 24, 32, 40, 56, 64, 400, 408};
  std::mt19937 random(12345);
  constexpr int capacity = 416;
  // Weight sets lie 8 weights apart at worst, so the kernels are also run at a 16-byte offset.
  AlignedArray<int16_t> x(capacity), weights(capacity + 8), expected(capacity + 8), actual(capacity + 8);
  for (int round = 0; round < 300; ++round) {
    int n = sizes[round % std::size(sizes)];
    int offset = (round / std::size(sizes)) % 2 ? 8 : 0;
    int err = round < 2 * int(std::size(errors)) ? errors[round % std::size(errors)]
                                                 : static_cast<int>(random() % 65536) - 32768;
    for (int i = 0; i < capacity; ++i) x[i] = randomLane(random);
    for (int i = 0; i < capacity + 8; ++i) weights[i] = randomLane(random);
    // Every caller zero-fills its inputs to a multiple of 8.
    for (int i = n; i < ((n + 7) & ~7); ++i) x[i] = 0;

    int32_t sum = scalar::weightedSum(x.data(), weights.data() + offset, n);
    for (int i = 0; i < capacity + 8; ++i) expected[i] = weights[i];
    scalar::adjustWeights(x.data(), expected.data() + offset, n, err);
    for (const MixerKernels& k : kernels) {
      SCOPED_TRACE(testing::Message() << k.name << " n=" << n << " offset=" << offset << " err=" << err);
      EXPECT_EQ(k.weightedSum(x.data(), weights.data() + offset, n), sum);
      for (int i = 0; i < capacity + 8; ++i) actual[i] = weights[i];
      k.adjustWeights(x.data(), actual.data() + offset, n, err);
      for (int i = 0; i < capacity + 8; ++i) ASSERT_EQ(actual[i], expected[i]) << "weight " << i;
    }
  }
}

TEST(MixerKernelsTest, AllExtremesAgree) {
  // Uniform arrays of each extreme, where pair sums wrap and every update saturates.
  const int16_t values[] = {-32768, 32767, -1, 0};
  const int errors[] = {-28665, 28672, -32768, 32767};
  AlignedArray<int16_t> x(400), w(400), expected(400), actual(400);
  for (int16_t xv : values)
    for (int16_t wv : values)
      for (int err : errors) {
        for (int i = 0; i < 400; ++i) x[i] = xv, w[i] = wv, expected[i] = wv;
        int32_t sum = scalar::weightedSum(x.data(), w.data(), 400);
        scalar::adjustWeights(x.data(), expected.data(), 400, err);
        for (const MixerKernels& k : availableMixerKernels()) {
          SCOPED_TRACE(testing::Message() << k.name << " x=" << xv << " w=" << wv << " err=" << err);
          EXPECT_EQ(k.weightedSum(x.data(), w.data(), 400), sum);
          for (int i = 0; i < 400; ++i) actual[i] = wv;
          k.adjustWeights(x.data(), actual.data(), 400, err);
          for (int i = 0; i < 400; ++i) ASSERT_EQ(actual[i], expected[i]) << i;
        }
      }
}

TEST(MixerKernelsTest, SetsAtOnceAgreeWithSetAfterSet) {
  // 1..9 sets: groups of four and every rest. Now and then the last set repeats the first, which
  // the contract allows.
  constexpr int capacity = 416, maxSets = 9;
  const int sizes[] = {8, 20, 24, 400, 408};
  std::mt19937 random(777);
  AlignedArray<int16_t> x(capacity), weights(maxSets * capacity + 8), expected(maxSets * capacity + 8),
      actual(maxSets * capacity + 8);
  for (int round = 0; round < 90; ++round) {
    const int n = sizes[round % std::size(sizes)], sets = 1 + round % maxSets;
    const int shift = (round / std::size(sizes)) % 2 ? 8 : 0;
    const bool repeat = sets > 1 && round % 5 == 0;
    int offsets[maxSets], errors[maxSets];
    int32_t sums[maxSets];
    for (int k = 0; k < sets; ++k) {
      offsets[k] = repeat && k == sets - 1 ? offsets[0] : k * capacity + shift;
      errors[k] = static_cast<int>(random() % 65536) - 32768;
    }
    for (int i = 0; i < capacity; ++i) x[i] = i < n ? randomLane(random) : 0;
    for (size_t i = 0; i < weights.size(); ++i) expected[i] = weights[i] = randomLane(random);
    for (int k = 0; k < sets; ++k) {
      sums[k] = scalar::weightedSum(x.data(), weights.data() + offsets[k], n);
      scalar::adjustWeights(x.data(), expected.data() + offsets[k], n, errors[k]);
    }
    for (const MixerKernels& kernel : availableMixerKernels()) {
      SCOPED_TRACE(testing::Message() << kernel.name << " n=" << n << " sets=" << sets << " repeat=" << repeat);
      const int16_t* rows[maxSets];
      int16_t* adjusted[maxSets];
      for (int k = 0; k < sets; ++k) {
        rows[k] = weights.data() + offsets[k];
        adjusted[k] = actual.data() + offsets[k];
      }
      int32_t got[maxSets];
      for (int k = 0; k < sets; ++k) got[k] = ~sums[k];
      kernel.weightedSums(x.data(), rows, sets, n, got);
      for (int k = 0; k < sets; ++k) EXPECT_EQ(got[k], sums[k]) << "set " << k;
      for (size_t i = 0; i < weights.size(); ++i) actual[i] = weights[i];
      kernel.adjustWeightSets(x.data(), adjusted, sets, n, errors);
      for (size_t i = 0; i < weights.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "weight " << i;
    }
  }
}

TEST(MixerKernelsTest, SelectedIsTheLastAvailable) {
  auto kernels = availableMixerKernels();
  EXPECT_EQ(&selectedMixerKernels(), &kernels.back());
#if defined(__x86_64__)
  // SSE2 is part of every x86-64 processor.
  ASSERT_GE(kernels.size(), 2u);
  EXPECT_STREQ(kernels[1].name, "sse2");
  if (processorHasAvx512bw()) {
    EXPECT_STREQ(kernels.back().name, "avx512");
  } else if (processorHasAvx2()) {
    EXPECT_STREQ(kernels.back().name, "avx2");
  }
#endif
}

}  // namespace
}  // namespace kavri
