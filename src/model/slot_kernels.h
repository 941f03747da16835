#pragma once
#include <cstdint>
#include <cstring>
#include <span>

#include "common/compiler.h"
#include "model/run_record.h"

namespace kavri {

// The hashed context map's last per-slot loop, the six mixer inputs of each slot, written once
// per instruction set. Every version gives results identical to the scalar reference.
//
// slotInputs: for each slot i < count, from its run input run[i] and what its HistoryMap
// predicted (SlotPredictions below: probability p, its logit, the state's empty sides), writes
// out[6i..6i+5]:
//   run[i], st, 2*p8 - 255, (z - o)*st, z*p8 - o*(255 - p8), o*p8 - z*(255 - p8)
// with st = logit >> 2, p8 = p >> 8, z = 1 when zeroCount(state) is 0, o = 1 when
// oneCount(state) is 0. run and the predictions hold kLanes entries and out 6 * kLanes, whatever
// count is (1..kLanes): a version may compute the lanes from count up to kLanes too, from
// whatever those entries hold, and write them after the first 6 * count outputs.
//
// runInputs: for each slot i < count, out[i] = runInput(runs[i], bits, partial) with bits 0..7
// (runs and out hold kLanes entries, lanes past count as above). known is the map's own
// RunConfidences below, which a version may use or leave alone.
//
// The few- versions are the same functions for counts up to 8, where a version with fewer lanes
// does less work than the widest.
struct SlotPredictions;
struct RunConfidences;

struct SlotKernels {
  static constexpr int kLanes = 16;
  using SlotInputs = void (*)(const int16_t* run, const SlotPredictions& predicted, int count, int16_t* out);
  using RunInputs = void (*)(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known,
                             int16_t* out);
  const char* name;
  SlotInputs slotInputs;
  SlotInputs fewSlotInputs;
  RunInputs runInputs;
  RunInputs fewRunInputs;
};

// Bit 0 set when a state has seen no zeros, bit 1 when it has seen no ones.
extern const uint8_t StateEmptySides[256];

// What one call's HistoryMaps predicted, slot by slot, with the table reads done as each
// prediction is made (one load each there, against a load and a lane insert in the kernels).
// Clear it first: the kernels may compute the lanes past the count.
struct SlotPredictions {
  alignas(32) uint16_t p[SlotKernels::kLanes];
  alignas(32) int16_t logit[SlotKernels::kLanes];  // tables::logitTable[p >> 4]
  alignas(16) uint8_t sides[SlotKernels::kLanes];  // StateEmptySides of the slot's state

  // Slot i's prediction: probability (0..65535) for the slot's state. logits is
  // tables::logitTable, which a loop of calls reads once: the table stores between the calls
  // would otherwise reload the pointer each time.
  void set(int i, int probability, uint8_t state, const int16_t* logits) {
    p[i] = static_cast<uint16_t>(probability);
    logit[i] = logits[probability >> 4];
    sides[i] = StateEmptySides[state];
  }

  // Zeroes every lane, array by array: zeroing the whole at once is compiled to a string store,
  // which is slow to start for so few bytes.
  void clear() {
    std::memset(p, 0, sizeof p);
    std::memset(logit, 0, sizeof logit);
    std::memset(sides, 0, sizeof sides);
  }
};

// The records one map's run inputs were last computed from, each with its confidence
// 8 * scaledLog(count + 1): a map's records seldom change within a byte, so the vector versions
// look the confidences up again (one table read per slot) only when one of the first count
// records differs. Each map has its own; it starts with records of count 0, whose confidence is 0.
struct RunConfidences {
  alignas(32) RunRecord records[SlotKernels::kLanes] = {};
  alignas(32) int16_t confidence[SlotKernels::kLanes] = {};
};

namespace scalar {
void slotInputs(const int16_t* run, const SlotPredictions& predicted, int count, int16_t* out);
void runInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known, int16_t* out);
}  // namespace scalar
#if KAVRI_X86
namespace sse2 {
void slotInputs(const int16_t* run, const SlotPredictions& predicted, int count, int16_t* out);
void runInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known, int16_t* out);
void fewRunInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known, int16_t* out);
}  // namespace sse2
namespace avx2 {
void slotInputs(const int16_t* run, const SlotPredictions& predicted, int count, int16_t* out);
void runInputs(const RunRecord* runs, int bits, int partial, int count, RunConfidences& known, int16_t* out);
}  // namespace avx2
#endif

// Every version this processor can run, the scalar reference first and the fastest last.
std::span<const SlotKernels> availableSlotKernels();

// The fastest version this processor runs, chosen on the first call and fixed for the process.
const SlotKernels& selectedSlotKernels();

}  // namespace kavri
