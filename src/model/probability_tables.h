#pragma once
#include <algorithm>
#include <cstdint>

#include "common/aligned_array.h"

namespace kavri {

// 12-bit probabilities (0..4095 for P(bit = 1)) and the logit domain -2047..2047 they are mixed in.
namespace tables {
inline const int16_t* logitTable = nullptr;  // 4096 entries, built by buildTables()
inline const uint8_t* scaledLogTable = nullptr;  // 65536 entries
}  // namespace tables

// Builds, once per process, the LaggedRandom words, the scaledLog table and the logit table,
// booked in the MemoryLedger; their release is an exit action. Later calls do nothing.
void buildTables();

// Logit value to probability by interpolating 33 fixed points; d may be any value. The
// definition of logistic, which reads the same values from a table.
constexpr int logisticByPoints(int d) {
  constexpr int points[33] = {1,    2,    3,    6,    10,   16,   27,   45,   73,   120,  194,
                              310,  488,  747,  1101, 1546, 2047, 2549, 2994, 3348, 3607, 3785,
                              3901, 3975, 4022, 4050, 4068, 4079, 4085, 4089, 4092, 4093, 4094};
  if (d > 2047) return 4095;
  if (d < -2047) return 0;
  int w = d & 127;
  int j = (d >> 7) + 16;
  return (points[j] * (128 - w) + points[j + 1] * w + 64) >> 7;
}

namespace tables {
// logisticByPoints(d) at d + 2049 for d = -2049..2048, where it is 0 and 4095 beyond; built at
// compile time, so it is there before buildTables and books nothing.
extern const int16_t (&logisticTable)[4098];
}  // namespace tables

// logisticByPoints(d), from the table: the mixer needs five per bit.
inline int logistic(int d) { return tables::logisticTable[std::clamp(d, -2049, 2048) + 2049]; }

// Probability 0..4095 to the smallest logit whose logistic reaches it.
inline int logit(int p) { return tables::logitTable[p]; }

// About 16 * log2(x) for x in 0..65535; 0 for x below 2.
inline int scaledLog(int x) { return tables::scaledLogTable[x]; }

}  // namespace kavri
