#pragma once
#include <cstdint>

#include "model/probability_tables.h"

namespace kavri {

// Which byte followed a context last time and how many consecutive times (1..255) it did;
// count 0 means no record yet. Stored in the tables as two bytes: count, then byte.
struct RunRecord {
  uint8_t count = 0;
  uint8_t byte = 0;
};

inline RunRecord loadRunRecord(const uint8_t* stored) { return RunRecord{stored[0], stored[1]}; }

// Closing a record with the byte c that followed its context: a new or broken run restarts at
// count 1, a continued one counts up to 255.
inline void closeRunRecord(uint8_t* stored, int c) {
  if (stored[0] == 0 || stored[1] != c) {
    stored[0] = 1;
    stored[1] = static_cast<uint8_t>(c);
  } else if (stored[0] < 255) {
    ++stored[0];
  }
}

// Mixer input of a record when `bits` (0..7) bits of the current byte are known, `partial` being
// those bits with a leading 1: a confidence growing with the log of the count, signed by the
// recorded byte's next bit, or 0 once the recorded byte disagrees with a known bit. Count 0 gives 0.
inline int runInput(RunRecord record, int bits, int partial) {
  // Whether the record agrees is as good as random, so the value is computed either way and
  // chosen without a branch.
  bool agrees = ((record.byte + 256) >> (8 - bits)) == partial;
  int nextBit = (record.byte >> (7 - bits)) & 1;
  return agrees * (2 * nextBit - 1) * 8 * scaledLog(record.count + 1);
}

}  // namespace kavri
