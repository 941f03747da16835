#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/interrupt.h"

namespace kavri {

enum class CoderMode { Encode = 0, Decode = 1 };

// Carry-less binary arithmetic coder on a 32-bit interval. Each bit is coded at the 12-bit
// probability of the Predictor, which is told every coded bit before the next one is split.
// Predictor needs: int p (0..4095, P(bit = 1)) and void update(int bit) that sets p.
//
// Decoding reads a byte past the payload's end as 255. A whole payload is decoded with exactly
// three such bytes read past its flush byte; a decoder that needs more has found the payload cut
// short (overran()). A signal caught by the run stops it at the next byte (platform/interrupt.h).
template <typename Predictor>
class ArithmeticCoder {
 public:
  // In decode mode the first 4 payload bytes are read at once; available is how many payload
  // bytes, flush byte included, the archive holds from the current position (bytes after them,
  // such as an integrity record, are never read).
  ArithmeticCoder(CoderMode mode, FILE* archive, Predictor& predictor, int64_t available = INT64_MAX - 4)
      : mode_(mode), archive_(archive), predictor_(predictor), available_(available) {
    if (mode_ == CoderMode::Decode)
      for (int i = 0; i < 4; ++i) x_ = (x_ << 8) | nextByte();
  }

  // Encode: codes bit and returns it. Decode: ignores bit and returns the decoded one.
  int codeBit(int bit) {
    uint32_t p = static_cast<uint32_t>(predictor_.p);
    uint32_t q = p < 2048 ? p + 1 : p;
    uint32_t range = x2_ - x1_;
    uint32_t xmid = x1_ + (range >> 12) * q + (((range & 0xFFF) * q) >> 12);
    if (mode_ == CoderMode::Decode) bit = x_ <= xmid;
    if (bit)
      x2_ = xmid;
    else
      x1_ = xmid + 1;
    predictor_.update(bit);
    while (((x1_ ^ x2_) & 0xFF000000u) == 0) {
      if (mode_ == CoderMode::Encode) std::putc(static_cast<int>(x2_ >> 24), archive_);
      x1_ <<= 8;
      x2_ = (x2_ << 8) | 255;
      if (mode_ == CoderMode::Decode) x_ = (x_ << 8) | nextByte();
    }
    return bit;
  }

  void encodeByte(int c) {
    stopIfInterrupted();
    for (int i = 7; i >= 0; --i) codeBit((c >> i) & 1);
  }
  int decodeByte() {
    stopIfInterrupted();
    int c = 0;
    for (int i = 0; i < 8; ++i) c = c + c + codeBit(0);
    return c;
  }
  // Encode mode: writes the top byte of x1, the archive's last byte. Decode mode: nothing.
  void flush() {
    if (mode_ == CoderMode::Encode) std::putc(static_cast<int>(x1_ >> 24), archive_);
  }

  CoderMode mode() const { return mode_; }
  Predictor& predictor() { return predictor_; }
  FILE* archive() const { return archive_; }

  // Decode mode: payload bytes read so far, those read past the end included. After the whole
  // payload it is the payload's length + 3.
  int64_t bytesRead() const { return bytesRead_; }
  // Decode mode: more than the three bytes past the end were needed, so the payload is cut short.
  bool overran() const { return bytesRead_ > available_ + 3; }

 private:
  CoderMode mode_;
  FILE* archive_;
  Predictor& predictor_;
  uint32_t x1_ = 0;
  uint32_t x2_ = 0xFFFFFFFFu;
  uint32_t x_ = 0;
  int64_t available_;
  int64_t bytesRead_ = 0;

  uint32_t nextByte() {
    if (++bytesRead_ > available_) return 255;
    int c = std::getc(archive_);
    if (c != EOF) return static_cast<uint32_t>(c);
    available_ = bytesRead_ - 1;  // the file ends earlier than it did when it was measured
    return 255;
  }
};

}  // namespace kavri
