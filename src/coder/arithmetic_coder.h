#pragma once
#include <cstdint>
#include <cstdio>

namespace kavri {

enum class CoderMode { Encode = 0, Decode = 1 };

// Carry-less binary arithmetic coder on a 32-bit interval. Each bit is coded at the 12-bit
// probability of the Predictor, which is told every coded bit before the next one is split.
// Predictor needs: int p (0..4095, P(bit = 1)) and void update(int bit) that sets p.
template <typename Predictor>
class ArithmeticCoder {
 public:
  // In decode mode the first 4 payload bytes are read at once.
  ArithmeticCoder(CoderMode mode, FILE* archive, Predictor& predictor)
      : mode_(mode), archive_(archive), predictor_(predictor) {
    if (mode_ == CoderMode::Decode)
      for (int i = 0; i < 4; ++i) x_ = (x_ << 8) | (static_cast<uint32_t>(std::getc(archive_)) & 255);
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
      if (mode_ == CoderMode::Decode) x_ = (x_ << 8) | (static_cast<uint32_t>(std::getc(archive_)) & 255);
    }
    return bit;
  }

  void encodeByte(int c) {
    for (int i = 7; i >= 0; --i) codeBit((c >> i) & 1);
  }
  int decodeByte() {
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

 private:
  CoderMode mode_;
  FILE* archive_;
  Predictor& predictor_;
  uint32_t x1_ = 0;
  uint32_t x2_ = 0xFFFFFFFFu;
  uint32_t x_ = 0;
};

}  // namespace kavri
