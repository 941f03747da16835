#pragma once
#include <cstdint>

namespace kavri {

// The mixer's two inner loops over 16-bit lanes. n is a multiple of 8 and both arrays are
// 64-byte aligned. Every implementation gives results identical to the scalar reference.
//
// weightedSum: sum over pairs j of (x[2j]*w[2j] + x[2j+1]*w[2j+1]) >> 8, each pair formed as a
// wrapping 32-bit sum of two signed 16x16 products and shifted arithmetically; the total wraps.
// adjustWeights: d = high half of (sat16(2*x[i]) * err); d = (d + 1) >> 1; w[i] = sat16(w[i] + d).
namespace scalar {
int32_t weightedSum(const int16_t* x, const int16_t* w, int n);
void adjustWeights(const int16_t* x, int16_t* w, int n, int err);
}  // namespace scalar

}  // namespace kavri
