#pragma once
#include <cstdint>
#include <cstdio>

#include "filter/filter.h"

namespace kavri {

// Type 1: makes the 32-bit displacements of near CALL (E8) and JMP (E9) absolute, so calls of
// one target repeat their bytes. Any E8/E9 whose operand's top byte is 00 or FF, whose 5 bytes
// lie in one 64 KB block and which ends before the conversion limit is converted; the operand is
// stored back as a 25-bit signed value, which makes the conversion exactly reversible.
//
// Encoded stream of n bytes: n (4 bytes, big-endian), the conversion limit (4 bytes, big-endian:
// the offset just before an embedded JFIF header, else n), then the n converted bytes.
class X86Filter : public Filter {
 public:
  explicit X86Filter(PayloadCoder& coder) : Filter(coder) {}

  // Reads the n input bytes twice (once to find the limit, then block by block from the start)
  // and writes the whole stream to tmp. Uses one 64 KB buffer whatever n is.
  void encode(FILE* input, int n) override;
  // Next restored byte; pulls the 8 header bytes on the first call, then keeps a 5-byte window.
  int decode() override;

 private:
  int32_t pos_ = -8;  // -8..-1 while the header is read, then data bytes pulled so far
  int32_t size_ = 0;  // n from the header
  int32_t fill_ = 0;  // bytes held in window_, 0..5
  int32_t end_ = 0;   // conversion limit from the header
  uint8_t window_[5] = {};  // window_[0] the newest byte pulled, window_[4] the oldest
};

}  // namespace kavri
