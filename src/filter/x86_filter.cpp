#include "filter/x86_filter.h"

#include <algorithm>

#include "common/aligned_array.h"
#include "common/byte_order.h"
#include "platform/interrupt.h"
#include "platform/unlocked_io.h"

namespace kavri {

namespace {

constexpr int BLOCK_SIZE = 65536;

// APP0 marker of length 16 followed by "JFIF": executable bytes end where an image begins.
constexpr uint8_t JFIF_HEADER[8] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};

bool isBranchOpcode(uint32_t b) { return b == 0xE8 || b == 0xE9; }
bool isSmallOperandTop(uint32_t b) { return b == 0x00 || b == 0xFF; }

// Offset just before the first JFIF header in the n input bytes, or n if there is none.
int32_t conversionLimit(FILE* input, int n) {
  uint8_t window[8] = {};
  for (int i = 0; i < n; ++i) {
    int c = getcUnlocked(input);
    if (c == EOF) break;
    std::copy(window + 1, window + 8, window);
    window[7] = static_cast<uint8_t>(c);
    if (std::equal(window, window + 8, JFIF_HEADER)) return i - 8;
  }
  return n;
}

// Stores a 25-bit signed value in 4 little-endian bytes: the low 24 bits, then 00 or FF by bit 24.
void storeOperand(uint32_t a, uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) {
  b0 = static_cast<uint8_t>(a);
  b1 = static_cast<uint8_t>(a >> 8);
  b2 = static_cast<uint8_t>(a >> 16);
  b3 = (a >> 24) & 1 ? 0xFF : 0x00;
}

}  // namespace

void X86Filter::encode(FILE* input, int n) {
  AlignedArray<uint8_t> block(BLOCK_SIZE);
  uint8_t* buf = block.data();
  putBigEndian32(static_cast<uint32_t>(n), tmp);
  int32_t end = conversionLimit(input, n);
  putBigEndian32(static_cast<uint32_t>(end), tmp);
  std::rewind(input);
  for (int64_t base = 0; base < n; base += BLOCK_SIZE) {
    stopIfInterrupted();
    // Never more than n bytes, so the stream always matches its header (a file that grew since
    // its size was taken is cut, one that shrank fails the round-trip check).
    int k = static_cast<int>(std::fread(buf, 1, static_cast<size_t>(std::min<int64_t>(BLOCK_SIZE, n - base)), input));
    // From the block's end backwards, so an opcode is tested before any conversion reaches it,
    // while the decoder, going forwards, undoes the conversions in the reverse order.
    for (int j = k - 1; j >= 4; --j) {
      if (!isBranchOpcode(buf[j - 4]) || !isSmallOperandTop(buf[j]) || base + j + 1 >= end) continue;
      uint32_t v = buf[j - 3] | uint32_t(buf[j - 2]) << 8 | uint32_t(buf[j - 1]) << 16 | uint32_t(buf[j]) << 24;
      storeOperand(v + static_cast<uint32_t>(base + j + 1), buf[j - 3], buf[j - 2], buf[j - 1], buf[j]);
    }
    std::fwrite(buf, 1, static_cast<size_t>(k), tmp);
  }
}

int X86Filter::decode() {
  // Header values are assembled in unsigned arithmetic: a limit before offset 0 reads as -1.
  for (; pos_ < -4; ++pos_) size_ = static_cast<int32_t>(static_cast<uint32_t>(size_) * 256 + static_cast<uint32_t>(nextEncodedByte()));
  for (; pos_ < 0; ++pos_) end_ = static_cast<int32_t>(static_cast<uint32_t>(end_) * 256 + static_cast<uint32_t>(nextEncodedByte()));
  if (pos_ < size_) {
    while (fill_ < 5) {
      std::copy_backward(window_, window_ + 4, window_ + 5);
      window_[0] = static_cast<uint8_t>(nextEncodedByte());
      ++fill_;
      ++pos_;
      if (pos_ == size_) break;
    }
  }
  // The oldest byte held is at e = pos - 5 and its operand ends at pos - 1.
  if (fill_ == 5 && isBranchOpcode(window_[4]) && isSmallOperandTop(window_[0]) && ((pos_ - 1) >> 16) == ((pos_ - 5) >> 16) &&
      pos_ < end_) {
    uint32_t a = window_[3] | uint32_t(window_[2]) << 8 | uint32_t(window_[1]) << 16 | uint32_t(window_[0]) << 24;
    storeOperand(a - static_cast<uint32_t>(pos_), window_[3], window_[2], window_[1], window_[0]);
  }
  // A damaged header can promise fewer bytes than are asked for: answer 0 rather than read
  // outside the window.
  if (fill_ == 0) return 0;
  --fill_;
  return window_[fill_];
}

}  // namespace kavri
