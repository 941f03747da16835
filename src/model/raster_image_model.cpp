#include "model/raster_image_model.h"

#include <cstdio>

#include "model/hashing.h"
#include "common/memory_ledger.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "model/mixer_inputs.h"

namespace kavri {

DirectContextMap::DirectContextMap(uint32_t entries) : entries_(entries), table_(entries) {
  for (uint32_t i = 0; i < entries; ++i) table_[i] = 32768;
}

void DirectContextMap::mixInto(MixerInputs& mixer, int lastBit, int partialByte) {
  int v = table_[current_];
  table_[current_] = static_cast<uint16_t>(v + (((lastBit << 16) - v + 64) >> 7));
  current_ = base_ + static_cast<uint32_t>(partialByte);
  mixer.addInput(logit(table_[current_] >> 4));
}

namespace {

// Header fields are little-endian. b(k) is the byte k places back, so a value "at b(k)" has
// b(k) as its lowest byte and b(k - 3) as its highest.
uint32_t le32Back(const PredictorState& s, int k) {
  return static_cast<uint32_t>(s.back(k)) | static_cast<uint32_t>(s.back(k - 1)) << 8 |
         static_cast<uint32_t>(s.back(k - 2)) << 16 | static_cast<uint32_t>(s.back(k - 3)) << 24;
}
uint32_t le16At(const PredictorState& s, int32_t j) {
  return static_cast<uint32_t>(s.at(j)) | static_cast<uint32_t>(s.at(static_cast<int32_t>(static_cast<uint32_t>(j) + 1))) << 8;
}
uint32_t le32At(const PredictorState& s, int32_t j) {
  return le16At(s, j) | le16At(s, static_cast<int32_t>(static_cast<uint32_t>(j) + 2)) << 16;
}
// Products and sums of header values wrap as 32-bit two's complement.
int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

constexpr uint32_t kTiffSignature = 0x49492A00;  // 'I', 'I', 42, 0
constexpr uint32_t kFirstDirectoryAt8 = 0x08000000;
constexpr int32_t kTiffDirectoryWait = 200;     // bytes after the signature before the directory is read

}  // namespace

RasterImageModel::RasterImageModel(const PredictorState& state)
    : state_(state),
      gradientMaps_{DirectContextMap(0x10000), DirectContextMap(0x10000), DirectContextMap(0x10000),
                    DirectContextMap(0x10000), DirectContextMap(0x10000), DirectContextMap(0x20000)},
      imageMap_(static_cast<uint32_t>(MemoryLedger::mem()) * 4u, kSlots) {}

int RasterImageModel::predict(MixerInputs& mixer) {
  const PredictorState& s = state_;
  if (s.bitIndex == 0) detectHeaders();
  if (s.position > imageEnd_) {
    rowBytes_ = 0;
    return 0;
  }
  if (s.bitIndex == 0) setContexts();
  for (DirectContextMap& map : gradientMaps_) map.mixInto(mixer, s.lastBit, s.partialByte);
  imageMap_.mixInto(mixer, s.lastBit);
  return rowBytes_;
}

void RasterImageModel::detectHeaders() {
  const PredictorState& s = state_;
  const int32_t position = s.position;

  // BMP: file header and a 40-byte information header, pixel data right after them, no compression.
  if (s.back(54) == 'B' && s.back(53) == 'M' && le32Back(s, 44) == 54 && le32Back(s, 40) == 40 && le32Back(s, 24) == 0) {
    // The width is raised to a multiple of 4 pixels (not the stride in bytes); the bit count is not read.
    rowBytes_ = wrap(((le32Back(s, 36) + 3) & ~3u) * 3u);
    const int32_t height = wrap(le32Back(s, 32));
    if (rowBytes_ < 0x30000 && height < 0x10000) {
      imageEnd_ = wrap(static_cast<uint32_t>(position) + static_cast<uint32_t>(rowBytes_) * static_cast<uint32_t>(height));
      std::printf("BMP %dx%d ", rowBytes_ / 3, height);
    } else {
      imageEnd_ = position;
    }
  }

  if (s.lastFourBytes == kTiffSignature) tiffStart_ = position;
  if (positionDistance(position, tiffStart_) == 4 && s.lastFourBytes != kFirstDirectoryAt8) {
    tiffStart_ = 0;
  } else if (tiffStart_ != 0 && positionDistance(position, tiffStart_) == kTiffDirectoryWait) {
    examineTiffDirectory();
  }
}

void RasterImageModel::examineTiffDirectory() {
  const PredictorState& s = state_;
  const int32_t position = s.position;
  int32_t width = 0, height = 0, compression = 0, samples = 0;
  // The directory sits at file offset 8, 4 bytes after the signature. Its last entry is never
  // read, and only entries that lie wholly inside the bytes seen so far.
  int count = static_cast<int>(le16At(s, tiffStart_ + 4));
  for (int32_t e = tiffStart_ + 6; e < position - 12 && --count > 0; e += 12) {
    const uint32_t tag = le16At(s, e), type = le16At(s, e + 2), number = le32At(s, e + 4);
    const int32_t value = wrap(le32At(s, e + 8));
    if ((type == 3 || type == 4) && number == 1) {
      if (tag == 256) width = value;
      if (tag == 257) height = value;
      if (tag == 259) compression = value;
      if (tag == 277) samples = value;
    }
  }
  int32_t rowLength = 0;
  const uint32_t area = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  if (width > 0 && height > 0 && wrap(area) > 50 && compression == 1 && (samples == 1 || samples == 3)) {
    imageEnd_ = wrap(static_cast<uint32_t>(tiffStart_) + area * static_cast<uint32_t>(samples));
    rowLength = wrap(static_cast<uint32_t>(width) * static_cast<uint32_t>(samples));
  }
  // An earlier image that has not ended keeps the model active, now with this directory's row length.
  if (imageEnd_ > position) {
    rowBytes_ = rowLength;
    std::printf("TIFF %dx%dx%d ", width, height, samples);
  } else {
    rowBytes_ = 0;
    tiffStart_ = 0;
  }
}

void RasterImageModel::setContexts() {
  const PredictorState& s = state_;
  // The row length may be any 32-bit value on hostile headers: offsets from it wrap like the
  // history index itself, so they are formed unsigned.
  const uint32_t w = static_cast<uint32_t>(rowBytes_);
  auto b = [&s](uint32_t i) { return s.back(static_cast<int>(i)); };
  const int left = b(3), aboveRight = b(w - 3), above = b(w), aboveLeft = b(w + 3);
  const int left2 = b(6), above2 = b(2u * w), prev1 = b(1), prev2 = b(2);

  const uint32_t colour = static_cast<uint32_t>(s.position % 3);
  const int sum = left + aboveRight + above + aboveLeft;
  const int squares = left * left + aboveRight * aboveRight + above * above + aboveLeft * aboveLeft;
  const int variance = (squares - sum * sum / 4) >> 2;
  const int mean = sum >> 2;
  const int logVariance = scaledLog(variance & 0xFFFF);

  auto u = [](int v) { return static_cast<uint32_t>(v); };
  imageMap_.setContext(0, combineHash(1, u(left >> 2), u(above >> 2), colour));
  imageMap_.setContext(1, combineHash(2, u(left >> 2), u(prev1 >> 2), colour));
  imageMap_.setContext(2, combineHash(3, u(left >> 2), u(prev2 >> 2), colour));
  imageMap_.setContext(3, combineHash(4, u(above >> 2), u(prev1 >> 2), colour));
  imageMap_.setContext(4, combineHash(5, u(above >> 2), u(prev1 >> 2), colour));
  imageMap_.setContext(5, combineHash(6, u((left + above) >> 1), colour));
  imageMap_.setContext(6, combineHash(7, u((left + above) >> 3), u(prev1 >> 5), u(prev2 >> 5), colour));
  imageMap_.setContext(7, combineHash(8, u(mean), u(logVariance >> 5), colour));

  gradientMaps_[0].setContext((left + above) >> 1);
  gradientMaps_[1].setContext((left + above - aboveLeft) >> 1);
  gradientMaps_[2].setContext((2 * left - left2) >> 1);
  gradientMaps_[3].setContext((2 * above - above2) >> 1);
  gradientMaps_[4].setContext((left + above - aboveRight) >> 1);
  gradientMaps_[5].setContext((sum >> 3) | ((logVariance * 2) & 0x180));
}

}  // namespace kavri
