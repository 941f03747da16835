#pragma once
#include <cstdint>

#include "common/aligned_array.h"
#include "model/hashed_context_map.h"

namespace kavri {

struct PredictorState;
class MixerInputs;

// Direct table from (context, partial byte) to a 16-bit probability, learning at rate 1/128.
// Per bit: setContext at byte starts, then one mixInto that adds exactly one input.
class DirectContextMap {
 public:
  // entries is a power of two of at least 256; every entry starts at 32768.
  explicit DirectContextMap(uint32_t entries);
  // Only the low bits of v that fit the table count (8 bits, 9 for 0x20000 entries), in two's complement.
  void setContext(int32_t v) { base_ = (static_cast<uint32_t>(v) << 8) & (entries_ - 256); }
  // Moves the entry of the latest prediction toward lastBit, then adds logit of the entry for
  // partialByte, the bits of the current byte with a leading 1.
  void mixInto(MixerInputs& mixer, int lastBit, int partialByte);

 private:
  uint32_t entries_;
  AlignedArray<uint16_t> table_;
  uint32_t base_ = 0;
  uint32_t current_ = 0;
};

// Uncompressed images of one byte per sample: BMPs with a 54-byte header and no compression,
// and little-endian TIFFs whose first directory (at offset 8) describes an uncompressed image of
// 1 or 3 samples per pixel. Headers are found in the coded bytes themselves; the image is
// announced on standard output ("BMP %dx%d ", "TIFF %dx%dx%d ") and predicted from neighbouring
// samples of the same colour while position <= imageEnd.
//
// Runs on every bit, right after the match predictor. While active it adds 6 inputs (the
// gradient maps) plus the 48 of its HashedContextMap and returns the row length in bytes (which
// may be 0 or, for hostile headers, any 32-bit value; every use goes through the history mask).
// Outside an image it adds nothing and returns 0.
class RasterImageModel {
 public:
  static constexpr int kSlots = 8;
  static constexpr int kInputs = 6 + 6 * kSlots;

  // Books the six gradient maps and then the image map of MEM * 4 bytes.
  explicit RasterImageModel(const PredictorState& state);

  // Called once per bit. Returns rowBytes while the image is active, else 0.
  int predict(MixerInputs& mixer);

  // For inspection.
  int32_t rowBytes() const { return rowBytes_; }
  int32_t imageEnd() const { return imageEnd_; }
  int32_t tiffStart() const { return tiffStart_; }

 private:
  void detectHeaders();
  void examineTiffDirectory();
  void setContexts();

  const PredictorState& state_;
  DirectContextMap gradientMaps_[6];
  HashedContextMap imageMap_;
  int32_t imageEnd_ = 0;
  int32_t rowBytes_ = 0;
  int32_t tiffStart_ = 0;
};

}  // namespace kavri
