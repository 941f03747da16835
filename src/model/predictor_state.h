#pragma once
#include <cstdint>

#include "common/filter_type.h"

namespace kavri {

// Byte-level state of the bit being coded, owned and written by the BitPredictor and read by
// every model it owns. back(i) is the byte i positions before the current one; at(j) the byte at
// absolute position j; both modulo the HistoryBuffer's size (a power of two), so negative j wrap.
struct PredictorState {
  int lastBit = 0;
  int partialByte = 1;  // bits of the current byte with a leading 1
  int bitIndex = 0;     // bits of the current byte coded so far, 0..7
  int32_t position = 0; // whole bytes coded since start-up
  uint32_t lastFourBytes = 0;
  uint8_t* history = nullptr;
  uint32_t historyMask = 0;
  // Type of the member whose encoded stream is being coded (0 while a type byte is coded).
  int filterType = FILTER_COPY;
  // The byte being coded where the coder knows it before its bits (compression), else -1. For
  // prefetches only: no prediction may depend on it.
  int knownByte = -1;

  int back(int i) const { return history[(static_cast<uint32_t>(position) - static_cast<uint32_t>(i)) & historyMask]; }
  int at(int32_t j) const { return history[static_cast<uint32_t>(j) & historyMask]; }
  uint32_t historySize() const { return historyMask + 1; }
  // With 7 bits of the byte known, the last bits it may still end in: bit 0 set for a 0, bit 1
  // for a 1. Only knownByte's own where that is this byte.
  int possibleLastBits() const {
    return knownByte >= 0 && (knownByte >> 1) == partialByte - 128 ? 1 << (knownByte & 1) : 3;
  }

  // Takes in one coded bit: a completed byte goes into the history and lastFourBytes.
  void takeBit(int bit) {
    lastBit = bit;
    partialByte = partialByte * 2 + bit;
    if (partialByte >= 256) {
      int b = partialByte - 256;
      history[static_cast<uint32_t>(position) & historyMask] = static_cast<uint8_t>(b);
      position = static_cast<int32_t>(static_cast<uint32_t>(position) + 1);  // wraps past 2^31
      lastFourBytes = (lastFourBytes << 8) + static_cast<uint32_t>(b);
      partialByte = 1;
    }
    bitIndex = (bitIndex + 1) & 7;
  }
};

// a - b for byte positions, wrapping as position does past 2^31.
inline int32_t positionDistance(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace kavri
