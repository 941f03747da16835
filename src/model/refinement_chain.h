#pragma once

#include "model/adaptive_maps.h"
#include "model/hashing.h"

namespace kavri {

// The predictor's last stage: four RefineMaps that correct the mixed probability under the
// partial byte (R1) and under it together with the last one, two and three bytes (R2, R3, R4).
// Per bit: learn(coded bit), then refine(next mixed probability, contexts of the next bit).
// On cache lines of its own, as the mixer (see WeightMixer).
class alignas(64) RefinementChain {
 public:
  struct Contexts {
    int r1, r2, r3, r4;
  };

  // Books R1 (256 contexts), then R2, R3 and R4 (65536 contexts each).
  RefinementChain() : r1_(256), r2_(65536), r3_(65536), r4_(65536) {}

  // partialByte 1..255; c1, c2, c3 the last three whole bytes.
  static Contexts contextsFor(int partialByte, int c1, int c2, int c3) {
    return Contexts{partialByte, partialByte + 256 * c1, static_cast<int>(combineHash(c1, c2) & 0xFFFF) ^ partialByte,
                    static_cast<int>(combineHash(c1, c2, c3) & 0xFFFF) ^ partialByte};
  }

  // The three large maps miss the cache on almost every bit: ask for their points early.
  void prefetch(const Contexts& cx) const {
    r2_.prefetch(cx.r2);
    r3_.prefetch(cx.r3);
    r4_.prefetch(cx.r4);
  }

  void learn(int bit) {
    r1_.learn(bit);
    r2_.learn(bit);
    r3_.learn(bit);
    r4_.learn(bit);
  }

  // mixed: 12-bit probability. Returns the 12-bit probability the coder uses.
  int refine(int mixed, const Contexts& cx) {
    int pr1 = (3 * r1_.refine(mixed, cx.r1) + mixed) >> 2;
    int q2 = r2_.refine(pr1, cx.r2);
    int q3 = r3_.refine(pr1, cx.r3);
    int q4 = r4_.refine(pr1, cx.r4);
    return (q2 + 2 * q3 + q4 + 2) >> 2;
  }
  int refine(int mixed, int partialByte, int c1, int c2, int c3) {
    return refine(mixed, contextsFor(partialByte, c1, c2, c3));
  }

 private:
  RefineMap r1_;
  RefineMap r2_;
  RefineMap r3_;
  RefineMap r4_;
};

}  // namespace kavri
