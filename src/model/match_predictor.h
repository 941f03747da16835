#pragma once
#include <cstdint>

#include "common/aligned_array.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

// Predicts each bit from the byte that followed the most recent earlier occurrence of the last
// few bytes. At a byte start it hashes the recent bytes (a multiplier with the factor 8 drops a
// byte after ceil(log2(MEM) / 3) more), either advances the current match by one byte or looks
// the hash up in a table of positions and verifies the match backwards (up to 2047 bytes), and
// records the current position under the hash. A bit that contradicts the predicted byte drops
// the match for the rest of the byte; the next lookup waits for the next byte start.
class MatchPredictor {
 public:
  static constexpr int MAX_LENGTH = 2047;

  // Books a table of MEM positions (4 * MEM + 64 bytes).
  explicit MatchPredictor(const PredictorState& state);

  // Called once per bit, after the predictor has taken in the last coded bit. Adds exactly two
  // inputs: s * 4 * scaledLog(L) and s * 64 * min(L, 32), where L is the verified length and s
  // is +1 or -1 for the bit the match expects; both 0 without a valid match. Returns the length
  // found at the start of the byte (0..2048), which stays put while the byte is coded.
  int predict(MixerInputs& mixer);

  // What predict does, handing back the two inputs instead of adding them.
  int update(int inputs[2]);

  int32_t matchLength() const { return matchLength_; }
  int32_t matchPointer() const { return matchPointer_; }

 private:
  void startByte();

  const PredictorState& state_;
  AlignedArray<int32_t> positionTable_;  // position after the latest occurrence of each hash, 0 = none
  uint32_t hashMask_;
  uint32_t contextHash_ = 0;
  int32_t matchPointer_ = 0;  // absolute position of the predicted byte
  int32_t matchLength_ = 0;   // verified length in bytes, 0 = no match
  int32_t reportedLength_ = 0;
};

}  // namespace kavri
