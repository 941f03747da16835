#include "model/mixer_kernels.h"

namespace kavri::scalar {

int32_t weightedSum(const int16_t* x, const int16_t* w, int n) {
  uint32_t total = 0;
  for (int i = 0; i < n; i += 2) {
    // Two products of 16-bit values can reach 2^31 together, so the pair is summed unsigned.
    uint32_t pair = static_cast<uint32_t>(x[i] * w[i]) + static_cast<uint32_t>(x[i + 1] * w[i + 1]);
    total += static_cast<uint32_t>(static_cast<int32_t>(pair) >> 8);
  }
  return static_cast<int32_t>(total);
}

void adjustWeights(const int16_t* x, int16_t* w, int n, int err) {
  int32_t e = static_cast<int16_t>(err);
  for (int i = 0; i < n; ++i) {
    int32_t doubled = x[i] * 2;
    if (doubled > 32767) doubled = 32767;
    if (doubled < -32768) doubled = -32768;
    int32_t d = (doubled * e) >> 16;
    d = (d + 1) >> 1;
    int32_t updated = w[i] + d;
    if (updated > 32767) updated = 32767;
    if (updated < -32768) updated = -32768;
    w[i] = static_cast<int16_t>(updated);
  }
}

}  // namespace kavri::scalar
