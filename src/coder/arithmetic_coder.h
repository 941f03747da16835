#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/interrupt.h"
#include "platform/unlocked_io.h"

namespace kavri {

enum class CoderMode { Encode = 0, Decode = 1 };

// The coder's 32-bit interval [x1, x2], narrowed by each bit.
struct CoderInterval {
  uint32_t x1 = 0;
  uint32_t x2 = 0xFFFFFFFFu;

  // Where the interval splits for p, the 12-bit probability (0..4095) of a 1.
  uint32_t middle(int p) const {
    uint32_t q = static_cast<uint32_t>(p);
    if (q < 2048) ++q;
    uint32_t range = x2 - x1;
    return x1 + (range >> 12) * q + (((range & 0xFFF) * q) >> 12);
  }
  void narrow(int bit, uint32_t xmid) {
    if (bit)
      x2 = xmid;
    else
      x1 = xmid + 1;
  }
  // Whether both ends share their top byte, which is then final.
  bool topByteSettled() const { return ((x1 ^ x2) & 0xFF000000u) == 0; }
  // Returns the settled top byte and widens the interval past it.
  int shiftOut() {
    int top = static_cast<int>(x2 >> 24);
    x1 <<= 8;
    x2 = (x2 << 8) | 255;
    return top;
  }
};

// Codes an encoder's bytes elsewhere, behind the caller (see EncodePipeline).
class DeferredEncoder {
 public:
  virtual ~DeferredEncoder() = default;
  // Codes the 8 bits of c, the top one first.
  virtual void encodeByte(int c) = 0;
  // Returns once every bit given is coded and its bytes are in the archive, with the interval's
  // low end.
  virtual uint32_t settle() = 0;
};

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

  // Encode mode, before the first bit: the bytes are coded by encoder instead, which writes
  // them to this archive; settle() and flush() wait for it.
  void codeElsewhere(DeferredEncoder* encoder) { deferred_ = encoder; }

  // Encode: codes bit and returns it. Decode: ignores bit and returns the decoded one.
  int codeBit(int bit) {
    uint32_t xmid = interval_.middle(predictor_.p);
    if (mode_ == CoderMode::Decode) bit = x_ <= xmid;
    interval_.narrow(bit, xmid);
    predictor_.update(bit);
    while (interval_.topByteSettled()) {
      int top = interval_.shiftOut();
      if (mode_ == CoderMode::Encode) putcUnlocked(top, archive_);
      if (mode_ == CoderMode::Decode) x_ = (x_ << 8) | nextByte();
    }
    return bit;
  }

  void encodeByte(int c) {
    stopIfInterrupted();
    // A predictor that asks ahead for memory asks only for what this byte leads to.
    if constexpr (requires { predictor_.setKnownByte(c); }) predictor_.setKnownByte(c);
    if (deferred_) {
      deferred_->encodeByte(c);
      return;
    }
    for (int i = 7; i >= 0; --i) codeBit((c >> i) & 1);
  }
  // Encode mode: returns once every byte coded so far is in the archive.
  void settle() {
    if (deferred_) interval_.x1 = deferred_->settle();
  }
  int decodeByte() {
    stopIfInterrupted();
    int c = 0;
    for (int i = 0; i < 8; ++i) c = c + c + codeBit(0);
    return c;
  }
  // Encode mode: writes the top byte of x1, the archive's last byte. Decode mode: nothing.
  void flush() {
    if (mode_ != CoderMode::Encode) return;
    settle();
    putcUnlocked(static_cast<int>(interval_.x1 >> 24), archive_);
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
  CoderInterval interval_;
  uint32_t x_ = 0;
  DeferredEncoder* deferred_ = nullptr;
  int64_t available_;
  int64_t bytesRead_ = 0;

  uint32_t nextByte() {
    if (++bytesRead_ > available_) return 255;
    int c = getcUnlocked(archive_);
    if (c != EOF) return static_cast<uint32_t>(c);
    available_ = bytesRead_ - 1;  // the file ends earlier than it did when it was measured
    return 255;
  }
};

}  // namespace kavri
