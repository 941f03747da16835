/*
 * Tracks a JPEG image through the byte history and decodes its scan bit by bit. At byte boundaries
 * parseMarkers looks back over the last five bytes and records where the headers lie; once the
 * scan begins, buildTables reads those headers back from the history. After that decodeBit gathers
 * bits into a code, and completeCoefficient moves the MCU position on and writes one summary byte
 * per coefficient. A nonzero mcuSize_ signals that the tables are ready, and clearing jpegMode_
 * stops everything until another image starts.
 */
#include "model/jpeg_parser.h"

#include <algorithm>
#include <cstdio>

#include "model/hashing.h"
#include "model/predictor_state.h"

namespace kavri {

namespace {

constexpr int kMaxDhtSegments = 8;
// Two table classes of 1024 bytes, each holding four tables of 256 symbols.
constexpr int kSymbolTableSize = 2048;
constexpr int kMaxMcuSize = 64 * JpegParser::MAX_BLOCKS;

}  // namespace

JpegParser::JpegParser(const PredictorState& state)
    : state_(state),
      segmentPositions_(kMaxDhtSegments),
      codeLimits_(128),
      symbolTable_(kSymbolTableSize),
      blockComponent_(MAX_BLOCKS),
      blockDcTable_(MAX_BLOCKS),
      blockAcTable_(MAX_BLOCKS),
      dcPredictor_(4),
      coefHistory_(COEF_HISTORY_SIZE) {}

int JpegParser::historyByte(int64_t position) const { return state_.at(static_cast<int32_t>(position)); }

// The steps depend on their order: markers locate the scan, the tables are built from them, and
// only then can a bit be decoded. With no image followed, only byte boundaries do any work,
// looking for a start.
bool JpegParser::update() {
  const PredictorState& s = state_;
  if (s.bitIndex == 0) {
    // Taken before the markers are parsed, so the flag describes the start of the byte and holds
    // for its eight bits.
    reportedJpeg_ = jpegMode_ == 2 ? 1 : 0;
  } else if (jpegMode_ == 0) {
    return false;
  }
  if (s.bitIndex == 0 && segmentSkip_ > 0) {
    --segmentSkip_;
    if (segmentSkip_ > 0) return false;
  }
  if (s.bitIndex == 0 && !parseMarkers()) return false;
  // The bit just coded is the first of the scan; the tables must be ready here so that decodeBit,
  // called next, can take it in.
  if (s.position == scanDataStart_ && s.bitIndex == 1 && !buildTables()) return false;
  if (mcuSize_ != 0 && !decodeBit()) return false;
  return jpegMode_ != 0 && scanDataStart_ != 0;
}

void JpegParser::startImage() {
  jpegMode_ = 1;
  segmentSkip_ = 0;
  scanDataStart_ = 0;
  frameHeaderPos_ = 0;
  scanHeaderPos_ = 0;
  segmentCount_ = 0;
  mcuSize_ = 0;
  coefPos_ = 0;
  mcuPos_ = 0;
  huffCode_ = 0;
  huffBits_ = 0;
  codeBits_ = 0;
  runSize_ = -1;
  // An empty range matches no code, so a table the image never defines cannot produce a symbol.
  for (int i = 0; i < 128; ++i) codeLimits_[i] = CodeLimit{0, 0, 0};
  for (int i = 0; i < 4; ++i) dcPredictor_[i] = 0;
}

// Padding bits before the marker may have begun a code; clearing the code state drops them. The DC
// predictors return to 0, as the JPEG format requires after a restart.
void JpegParser::restartInterval() {
  // The MCU column and the coefficient history run on across the interval.
  runSize_ = -1;
  huffCode_ = 0;
  huffBits_ = 0;
  codeBits_ = 0;
  mcuPos_ = 0;
  for (int i = 0; i < 4; ++i) dcPredictor_[i] = 0;
}

bool JpegParser::parseMarkers() {
  const PredictorState& s = state_;
  const int b1 = s.back(1), b2 = s.back(2), b3 = s.back(3), b4 = s.back(4), b5 = s.back(5);

  if (jpegMode_ == 0) {
    if (b4 != 0xFF || b3 != 0xD8 || b2 != 0xFF || (b1 & 0xF0) != 0xE0) return false;
    startImage();
  }
  // Inside the scan only stuffed zeros and RST0..RST7 may follow 0xFF; anything else ends it.
  if (scanDataStart_ != 0 && b2 == 0xFF && b1 != 0 && (b1 & 0xF8) != 0xD0) return abandonImage();
  // The length counts its own two bytes, which have already been read, so length + 2 more bytes
  // bring the parser four bytes past the start of the next marker. That is where the tests on b4
  // can see it. For length 16 the skip is 18.
  if (scanDataStart_ == 0 && segmentSkip_ == 0 && b4 == 0xFF && ((b3 & 0xF0) == 0xE0 || b3 == 0xFE)) {
    segmentSkip_ = b2 * 256 + b1 + 2;
  }
  if (b5 == 0xFF && b4 == 0xDA) {
    int length = b3 * 256 + b2, components = b1;
    // A scan header has 6 fixed bytes and 2 per component, so 3 components need length 12, and the
    // scan data then starts 14 bytes after the marker.
    if (length == 2 * components + 6 && components >= 1 && components <= 4) {
      jpegMode_ = 2;
      // Positions wrap with the predictor's byte count past 2^31.
      scanHeaderPos_ = static_cast<int32_t>(static_cast<uint32_t>(s.position) - 5u);
      scanDataStart_ = static_cast<int32_t>(static_cast<uint32_t>(scanHeaderPos_) + static_cast<uint32_t>(length) + 2u);
    }
  }
  if (b4 == 0xFF && b3 == 0xC4 && segmentCount_ < kMaxDhtSegments) {
    segmentPositions_[segmentCount_++] = static_cast<int32_t>(static_cast<uint32_t>(s.position) - 4u);
  }
  if (b4 == 0xFF && b3 == 0xC0) frameHeaderPos_ = static_cast<int32_t>(static_cast<uint32_t>(s.position) - 4u);
  if (b2 == 0xFF && (b1 & 0xF8) == 0xD0) restartInterval();
  return true;
}

bool JpegParser::buildTables() {
  if (segmentCount_ == 0 || !readHuffmanTables()) return abandonImage();
  runSize_ = -1;
  huffCode_ = 0;
  huffBits_ = 0;
  codeBits_ = 0;
  if (frameHeaderPos_ == 0) return false;  // no frame header: nothing to decode with

  int hmax = 0;
  const int blocks = assignBlocks(hmax);
  if (blocks == 0 || hmax < 1 || hmax > 10) return abandonImage();

  const int width = historyByte(int64_t{frameHeaderPos_} + 7) * 256 + historyByte(int64_t{frameHeaderPos_} + 8);
  const int height = historyByte(int64_t{frameHeaderPos_} + 5) * 256 + historyByte(int64_t{frameHeaderPos_} + 6);
  std::printf("JPEG %dx%d ", width, height);

  // Rounds up to whole MCUs: with hmax 2 an MCU is 16 pixels wide, so width 1600 gives 100 and
  // width 1601 gives 101.
  mcuWidth_ = (width - 1) / (8 * hmax) + 1;
  if (mcuWidth_ <= 0) return abandonImage();
  mcuSize_ = 64 * blocks;
  mcuColumn_ = 0;
  return true;
}

// Each table is a class and number byte, 16 counts of codes per length, and the symbols. The codes
// are not stored; they follow from the counts. A segment is read only if it lies entirely before
// the current position.
bool JpegParser::readHuffmanTables() {
  const int32_t position = state_.position;
  for (int segment = 0; segment < segmentCount_; ++segment) {
    const int64_t marker = segmentPositions_[segment];
    int64_t table = marker + 4;
    const int64_t end = marker + 2 + historyByte(marker + 2) * 256 + historyByte(marker + 3);
    // Another table is read while no more than 9 have been read from this segment.
    for (int tablesRead = 0; table < end && end < position && end < table + 2100 && tablesRead <= 9; ++tablesRead) {
      const int tableClass = historyByte(table) >> 4, tableNumber = historyByte(table) & 15;
      // Leaving early keeps table short of end, so the check after the loop reports the segment as
      // damaged.
      if (tableClass >= 2 || tableNumber >= 4) break;
      const int symbolBase = tableClass * 1024 + tableNumber * 256;
      // Copies a full 256 bytes whatever the counts say; codeLimits_ decides which of them can be
      // reached.
      for (int k = 0; k < 256; ++k) symbolTable_[symbolBase + k] = static_cast<uint8_t>(historyByte(table + 17 + k));
      uint32_t code = 0;
      int symbolIndex = symbolBase, countSum = 0;
      for (int j = 0; j < 16; ++j) {
        const int count = historyByte(table + 1 + j);
        // Codes of one length are consecutive, and the next length starts at twice the following
        // code. Counts 0, 1, 5 give the ranges 0..0, 0..1 and 2..7, each end exclusive, and length
        // 4 starts at 14.
        codeLimits_[tableClass * 64 + tableNumber * 16 + j] = CodeLimit{code, code + count, symbolIndex};
        code = (code + count) * 2;
        symbolIndex += count;
        countSum += count;
      }
      if (symbolIndex < 0 || symbolIndex >= kSymbolTableSize) return false;
      table += 17 + countSum;
    }
    if (table != end) return false;
  }
  return true;
}

// Blocks follow the order of the scan's components, each matched to the frame header by its
// identifier. Sampling bytes 0x22, 0x11 and 0x11 give 4 + 1 + 1 = 6 blocks and hmax 2. A component
// without a match adds no blocks.
int JpegParser::assignBlocks(int& hmax) {
  const int scanComponents = historyByte(int64_t{scanHeaderPos_} + 4);
  const int frameComponents = historyByte(int64_t{frameHeaderPos_} + 9);
  if (scanComponents > 4 || frameComponents > 4) return 0;

  int blocks = 0;
  for (int i = 0; i < scanComponents; ++i) {
    for (int j = 0; j < frameComponents; ++j) {
      if (historyByte(int64_t{scanHeaderPos_} + 5 + 2 * i) != historyByte(int64_t{frameHeaderPos_} + 10 + 3 * j)) continue;
      const int sampling = historyByte(int64_t{frameHeaderPos_} + 11 + 3 * j);
      hmax = std::max(hmax, sampling >> 4);
      const int componentBlocks = (sampling & 15) * (sampling >> 4);
      if (componentBlocks <= 0 || blocks + componentBlocks > MAX_BLOCKS) return 0;
      for (int k = 0; k < componentBlocks; ++k) {
        const int tables = historyByte(int64_t{scanHeaderPos_} + 6 + 2 * i);
        blockDcTable_[blocks] = (tables >> 4) & 15;
        blockAcTable_[blocks] = tables & 15;
        if (blockDcTable_[blocks] >= 4 || blockAcTable_[blocks] >= 4) return 0;
        blockComponent_[blocks] = i;
        ++blocks;
      }
    }
  }
  return blocks;
}

// At bit index 0 the bit just coded ended the byte back(1), so the byte before it is back(2); in
// mid-byte the preceding byte is back(1).
bool JpegParser::decodeBit() {
  const PredictorState& s = state_;
  // The byte after a 0xFF is a stuffed zero or the second half of a marker, not code bits.
  if (s.bitIndex == 0 ? s.back(2) == 0xFF : s.back(1) == 0xFF) return true;
  if (huffBits_ > 32) return abandonImage();
  huffCode_ = 2 * huffCode_ + static_cast<uint32_t>(s.lastBit);
  ++huffBits_;

  if (runSize_ < 0) {
    const int ac = (mcuPos_ & 63) != 0 ? 1 : 0;
    const int block = mcuPos_ >> 6;
    // Checked before the tables are read, so that no index leaves them.
    if (huffBits_ > 16 || block >= MAX_BLOCKS) return abandonImage();
    const int table = ac ? blockAcTable_[block] : blockDcTable_[block];
    if (table < 0 || table > 3) return abandonImage();
    const CodeLimit& limit = codeLimits_[ac * 64 + table * 16 + (huffBits_ - 1)];
    if (limit.firstCode > limit.endCode || limit.symbolIndex >= kSymbolTableSize) return abandonImage();
    // A code below the end of its length's range is complete. With the counts 0, 1, 5, the bits
    // 011 pass lengths 1 and 2 and stop at length 3, since 3 < 7, giving symbol 1 + (3 - 2) = 2 of
    // the table, counted from 0.
    if (huffCode_ < limit.endCode) {
      if (huffCode_ < limit.firstCode) return abandonImage();
      const int64_t symbol = int64_t{limit.symbolIndex} + (huffCode_ - limit.firstCode);
      if (symbol < 0 || symbol >= kSymbolTableSize) return abandonImage();
      runSize_ = symbolTable_[static_cast<size_t>(symbol)];
      codeBits_ = huffBits_;
    }
  }
  // The low four bits of the symbol tell how many extra bits follow the code: 0x23 after a 5-bit
  // code completes at bit 8, while a size of 0 completes at once.
  if (runSize_ >= 0 && codeBits_ + (runSize_ & 15) == huffBits_) return completeCoefficient();
  return true;
}

bool JpegParser::completeCoefficient() {
  lastCodeHash_ = combineHash(huffCode_, static_cast<uint32_t>(huffBits_));
  runSize3_ = runSize2_;
  runSize2_ = runSize1_;
  runSize1_ = runSize_;

  if ((mcuPos_ & 63) != 0) {
    if (runSize_ == 0) {  // end of block
      // Rounds up to the next block: position 70 becomes 133 & ~63 = 128. The history is padded to
      // match, so both keep the same index within a block.
      mcuPos_ = (mcuPos_ + 63) & ~63;
      if (mcuPos_ > mcuSize_ || mcuPos_ > kMaxMcuSize) return abandonImage();
      while ((coefPos_ & 63) != 0) writeCoefHistory(0);
    } else {
      const int run = runSize_ >> 4, size = runSize_ & 15;
      // The run and its coefficient must stay in the current block; ending exactly on its last
      // coefficient is allowed and leads to the next block's DC.
      if (size > 10 || ((mcuPos_ + run) >> 6) != (mcuPos_ >> 6)) return abandonImage();
      mcuPos_ += run + 1;
      // Zeros of a run record their distance to the coming value and its size: run 2 with size 3
      // writes 35, then 19.
      for (int i = run; i >= 1; --i) writeCoefHistory(i * 16 + size);
      // The size, the first two extra bits, and 12 in the low nibble to mark a non-zero value.
      writeCoefHistory(size * 16 + static_cast<int>(((huffCode_ * 4) >> size) & 3) + 12);
      sizeSum_ += size;
    }
  } else {
    if (runSize_ >= 12) return abandonImage();
    ++mcuPos_;
    // The DC difference: extra bits with a leading 0 stand for a negative value.
    int difference = static_cast<int>(huffCode_ & ((1u << runSize_) - 1));
    // With size 3, the bits 101 stay 5, while 010 becomes 2 - 7 = -5.
    if (runSize_ > 0 && ((difference >> (runSize_ - 1)) & 1) == 0) difference -= (1 << runSize_) - 1;
    const int block = mcuPos_ >> 6;
    if (block >= MAX_BLOCKS) return abandonImage();
    const int component = blockComponent_[block];
    if (component < 0 || component > 3) return abandonImage();
    // Wraps instead of overflowing on a hostile run of same-signed differences.
    dcPredictor_[component] = static_cast<int32_t>(static_cast<uint32_t>(dcPredictor_[component]) + static_cast<uint32_t>(difference));
    dcValue_ = dcPredictor_[component];
    // A block's first entry must fall on a multiple of 64 in the history. A restart in mid-block
    // resets the MCU position but not coefPos_, and is caught here.
    if ((coefPos_ & 63) != 0) return abandonImage();
    writeCoefHistory(static_cast<int>((int64_t{dcValue_} + 1023) >> 3));
    // Moves the oldest first, so that sizeSum3_ ends up as the sum from three blocks back; the new
    // sum starts with this block's DC size.
    sizeSum3_ = sizeSum2_;
    sizeSum2_ = sizeSum1_;
    sizeSum1_ = sizeSum_;
    sizeSum_ = runSize_;
  }

  if (mcuPos_ > mcuSize_) return abandonImage();
  // The end of an MCU returns to its first block, and the column wraps at the image width so that
  // it tracks the horizontal place.
  if (mcuPos_ == mcuSize_) {
    mcuPos_ = 0;
    if (++mcuColumn_ >= mcuWidth_) mcuColumn_ = 0;
  }
  huffCode_ = 0;
  codeBits_ = 0;
  huffBits_ = 0;
  runSize_ = -1;
  return true;
}

}  // namespace kavri
