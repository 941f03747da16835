#pragma once
#include <cstdint>

namespace kavri {

// The 253-state bit-history machine: {next after 0, next after 1, zeros seen, ones seen}.
// Rows 253..255 are zero and never reached; state 0 means nothing seen yet.
extern const uint8_t StateTable[256][4];

inline int nextState(int s, int bit) { return StateTable[s][bit]; }
inline int zeroCount(int s) { return StateTable[s][2]; }
inline int oneCount(int s) { return StateTable[s][3]; }

// Builds the lagged pseudo-random words (part of buildTables()).
void initLaggedRandom();

namespace laggedRandom {
inline uint32_t* words = nullptr;  // 64 words, built by initLaggedRandom()
inline uint32_t counter = 0;       // wraps; 2^32 is a multiple of 64
}  // namespace laggedRandom

// The next lagged pseudo-random word; the sequence runs on for the whole process and is never
// reseeded. Inline, as the hashed context maps draw one on most bits.
inline uint32_t nextRandom() {
  uint32_t* w = laggedRandom::words;
  uint32_t c = ++laggedRandom::counter;
  w[c & 63] = w[(c - 24) & 63] ^ w[(c - 55) & 63];
  return w[c & 63];
}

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
