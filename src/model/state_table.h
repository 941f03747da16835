#pragma once
#include <cstdint>

namespace kavri {

// The 253-state bit-history machine: {next after 0, next after 1, zeros seen, ones seen}.
// Rows 253..255 are zero and never reached; state 0 means nothing seen yet.
extern const uint8_t StateTable[256][4];

inline int nextState(int s, int bit) { return StateTable[s][bit]; }
inline int zeroCount(int s) { return StateTable[s][2]; }
inline int oneCount(int s) { return StateTable[s][3]; }

// Lagged pseudo-random words; the sequence runs on for the whole process and is never reseeded.
uint32_t nextRandom();
// Builds the word table (part of buildTables()).
void initLaggedRandom();

// nextState, then above a run of 29 the count grows only with a probability that halves per
// group of four states. Only the hashed context maps use it.
inline int nextStateDamped(int s, int bit) {
  int n = nextState(s, bit);
  if (n >= 204) {
    uint32_t r = nextRandom();
    int k = (452 - n) >> 3;
    if (static_cast<uint32_t>(r << k) != 0) n -= 4;
  }
  return n;
}

}  // namespace kavri
