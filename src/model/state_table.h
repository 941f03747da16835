#pragma once
#include <cstdint>

namespace kavri {

// The 253-state bit-history machine: {next after 0, next after 1, zeros seen, ones seen}.
// Rows 253..255 are zero and never reached; state 0 means nothing seen yet.
extern const uint8_t StateTable[256][4];

inline int nextState(int s, int bit) { return StateTable[s][bit]; }
// The two next-state columns as rows: NextStateRows[bit][s] is nextState(s, bit). A loop that
// updates many states by one bit reads one row, without the multiply by 4.
extern const uint8_t (&NextStateRows)[2][256];
inline int zeroCount(int s) { return StateTable[s][2]; }
inline int oneCount(int s) { return StateTable[s][3]; }

// Builds the lagged pseudo-random words (part of buildTables()).
void initLaggedRandom();

namespace laggedRandom {
inline uint32_t* words = nullptr;  // 64 words, built by initLaggedRandom()
inline uint32_t counter = 0;       // wraps; 2^32 is a multiple of 64
// Words generated but not drawn yet, in draw order: ahead[cursor.next..cursor.end). Maps that
// run off the main thread read their words from here at offsets handed out in call order.
// The cursor moves with the draws of every map call, on the main thread: it keeps a line of its
// own, as a line it shared with data another thread reads every bit would move between the cores
// at each call (a 17 % slower compression on two threads where the linker put the probability
// tables' pointers beside it). The words fill whole lines for the same reason.
constexpr int kAhead = 256;
alignas(64) inline uint32_t ahead[kAhead];
struct alignas(64) DrawCursor {
  int next = 0;
  int end = 0;
};
inline DrawCursor cursor;
}  // namespace laggedRandom

// The next count (0..kAhead) words of the generator itself, not of the words drawn (see
// nextRandom), to out: word c is word c - 24 xor word c - 55.
void generateRandomWords(uint32_t* out, int count);

// Makes at least n (0..kAhead) words available ahead and returns the first; drawing them is
// takeRandomWords(count), in order. Main thread only.
inline const uint32_t* randomWordsAhead(int n) {
  using namespace laggedRandom;
  if (cursor.end - cursor.next < n) {
    int kept = cursor.end - cursor.next;
    for (int k = 0; k < kept; ++k) ahead[k] = ahead[cursor.next + k];
    generateRandomWords(ahead + kept, kAhead - kept);
    cursor.next = 0;
    cursor.end = kAhead;
  }
  return ahead + cursor.next;
}
inline void takeRandomWords(int count) { laggedRandom::cursor.next += count; }

// The next lagged pseudo-random word drawn, one at a time; the sequence runs on for the whole
// process and is never reseeded.
inline uint32_t nextRandom() {
  uint32_t r = *randomWordsAhead(1);
  takeRandomWords(1);
  return r;
}

// Above a run of 29 the count grows only with a probability that halves per group of four
// states: n is nextState(s, bit), returned as it is or 4 states lower. draw() gives the random
// word. Only the hashed context maps use it.
template <class Draw>
inline int dampedState(int n, Draw&& draw) {
  if (n >= 204) {
    uint32_t r = draw();
    int k = (452 - n) >> 3;
    if (static_cast<uint32_t>(r << k) != 0) n -= 4;
  }
  return n;
}

}  // namespace kavri
