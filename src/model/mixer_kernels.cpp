/*
 * Computes a mixer's weighted sums and weight updates in plain C++, and picks which
 * instruction-set version of them the process uses. The multi-set kernels call the single-set ones
 * once per weight set, so both forms agree by construction. The list of kernel sets is built once
 * and serves both accessors.
 */
#include "model/mixer_kernels.h"

#include "common/kernel_list.h"

namespace kavri {

namespace scalar {

int32_t weightedSum(const int16_t* x, const int16_t* w, int n) {
  n = (n + 7) & ~7;
  uint32_t total = 0;
  for (int i = 0; i < n; i += 2) {
    // Two products of 16-bit values can reach 2^31 together, so the pair is summed unsigned.
    uint32_t pair = static_cast<uint32_t>(x[i] * w[i]) + static_cast<uint32_t>(x[i + 1] * w[i + 1]);
    // Back to signed first, so that the shift keeps the sign: a pair of -1 adds -1, where an
    // unsigned shift would add 16777215.
    total += static_cast<uint32_t>(static_cast<int32_t>(pair) >> 8);
  }
  return static_cast<int32_t>(total);
}

static int32_t saturate16(int32_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : v; }

void adjustWeights(const int16_t* x, int16_t* w, int n, int err) {
  n = (n + 7) & ~7;
  int32_t e = static_cast<int16_t>(err);
  for (int i = 0; i < n; ++i) {
    int32_t doubled = saturate16(x[i] * 2);
    int32_t d = (doubled * e) >> 16;
    // Halves with rounding: x = 1000 and err = 300 give 600000 >> 16 = 9, then 5. A zero input
    // gives 0 and leaves its weight as it was.
    d = (d + 1) >> 1;
    w[i] = static_cast<int16_t>(saturate16(w[i] + d));
  }
}

void weightedSums(const int16_t* x, const int16_t* const* w, int sets, int n, int32_t* sums) {
  for (int k = 0; k < sets; ++k) sums[k] = weightedSum(x, w[k], n);
}

void adjustWeightSets(const int16_t* x, int16_t* const* w, int sets, int n, const int* errs) {
  for (int k = 0; k < sets; ++k) adjustWeights(x, w[k], n, errs[k]);
}

}  // namespace scalar

namespace {

const KernelList<MixerKernels>& kernelList() {
  // Built by the first caller, with other threads waiting until it is complete. The scalar set
  // needs no processor check, so the list is never empty.
  static const KernelList<MixerKernels> list = [] {
    KernelList<MixerKernels> found(
        {"scalar", scalar::weightedSum, scalar::adjustWeights, scalar::weightedSums, scalar::adjustWeightSets});
#if KAVRI_X86
    found.addIf(processorHasSse2(),
                {"sse2", sse2::weightedSum, sse2::adjustWeights, sse2::weightedSums, sse2::adjustWeightSets});
    found.addIf(processorHasAvx2(),
                {"avx2", avx2::weightedSum, avx2::adjustWeights, avx2::weightedSums, avx2::adjustWeightSets});
    found.addIf(processorHasAvx512bw(), {"avx512", avx512::weightedSum, avx512::adjustWeights, avx512::weightedSums,
                                         avx512::adjustWeightSets});
#endif
    return found;
  }();
  return list;
}

}  // namespace

std::span<const MixerKernels> availableMixerKernels() { return kernelList().all(); }

const MixerKernels& selectedMixerKernels() { return kernelList().fastest(); }

}  // namespace kavri
