#include "model/slot_kernels.h"

#include <cstddef>

#include "common/kernel_list.h"
#include "model/probability_tables.h"

namespace kavri {

// The vector versions read a record as one 16-bit lane, count in the low byte.
static_assert(sizeof(RunRecord) == 2 && offsetof(RunRecord, count) == 0);

// From the StateTable's counts; a test checks every entry against it.
const uint8_t StateEmptySides[256] = {
    3, 2, 1, 2, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2,
    0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0,
    0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0,
    0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0,
    1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0,
    1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0,
    1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 3, 3, 3};

namespace scalar {

void slotInputs(const int16_t* run, const SlotPredictions& predicted, int count, int16_t* out) {
  for (int i = 0; i < count; ++i) {
    int stretched = predicted.logit[i] >> 2;
    int p8 = predicted.p[i] >> 8;
    // 0 or 1; products instead of conditions, as the state is as good as random here.
    int noZeros = predicted.sides[i] & 1;
    int noOnes = predicted.sides[i] >> 1;
    out[0] = run[i];
    out[1] = static_cast<int16_t>(stretched);
    out[2] = static_cast<int16_t>(2 * p8 - 255);
    out[3] = static_cast<int16_t>((noZeros - noOnes) * stretched);
    out[4] = static_cast<int16_t>(noZeros * p8 - noOnes * (255 - p8));
    out[5] = static_cast<int16_t>(noOnes * p8 - noZeros * (255 - p8));
    out += 6;
  }
}

void runInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences&, int16_t* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(runInput(runs[i], bits, partial));
}

}  // namespace scalar

namespace {

const KernelList<SlotKernels>& kernelList() {
  static const KernelList<SlotKernels> list = [] {
    KernelList<SlotKernels> found(
        {"scalar", scalar::slotInputs, scalar::slotInputs, scalar::runInputs, scalar::runInputs});
#if KAVRI_X86
    found.addIf(processorHasSse2(), {"sse2", sse2::slotInputs, sse2::slotInputs, sse2::runInputs, sse2::fewRunInputs});
    // Maps of up to 8 slots keep the 8-lane SSE2 versions where AVX2 is there: one step either
    // way, and the narrower one does less.
    found.addIf(processorHasAvx2(), {"avx2", avx2::slotInputs, sse2::slotInputs, avx2::runInputs, sse2::fewRunInputs});
#endif
    return found;
  }();
  return list;
}

}  // namespace

std::span<const SlotKernels> availableSlotKernels() { return kernelList().all(); }

const SlotKernels& selectedSlotKernels() { return kernelList().fastest(); }

}  // namespace kavri
