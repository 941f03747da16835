#pragma once

namespace kavri {

// The only thing the ArithmeticCoder talks to: p is P(next bit = 1) in 1/4096 units, and
// update(bit) is called once after every coded bit to move the models on and set the next p.
class BitPredictor {
 public:
  int p = 2048;
  void update(int bit);
};

}  // namespace kavri
