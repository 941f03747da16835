#pragma once
#include <cstdint>

#include "common/aligned_array.h"

namespace kavri {

struct PredictorState;

// Follows baseline JPEG images (sequential DCT, Huffman coded) through the coded stream and
// decodes their entropy-coded scan one bit at a time, in step with the coder.
//
// An image is recognised only when its start-of-image marker is directly followed by an APPn
// marker. Markers are read a few bytes after they occur, once their length bytes are in the
// history: APPn and COM segments are skipped, DHT positions (the first 8) and the latest SOF0 are
// remembered, and a valid SOS header locates the scan data. At the second bit of the first scan
// byte the Huffman tables and the MCU layout are built and "JPEG %dx%d " goes to standard output.
// From then on every bit that is not part of a byte following 0xFF (stuffed zeros, the second
// byte of restart markers) extends the current code. Any other marker inside the scan data, and
// every inconsistency in the headers or the codes, abandons the image: the parser stops following
// it and keeps all its other state until the next start of image.
//
// All header fields come from the data being coded; every table index is checked before use.
class JpegParser {
 public:
  static constexpr int MAX_BLOCKS = 10;             // blocks per MCU
  static constexpr uint32_t COEF_HISTORY_SIZE = 0x20000;

  // Books segmentPositions, codeLimits, symbolTable, the three block tables, dcPredictor and
  // coefHistory (zero-filled).
  explicit JpegParser(const PredictorState& state);

  // Runs the parser for the bit just coded (the predictor state is already updated). Returns true when
  // the coefficient model is to predict the next bit: the scan of a followed image has been
  // located. Otherwise the model's result for this bit is reportedJpeg() and nothing is added.
  bool update();

  // Stops following the current image (for the coefficient model's own range check).
  void abandon() { jpegMode_ = 0; }

  // 1 when scan data had been located at the start of the current byte, else 0.
  int reportedJpeg() const { return reportedJpeg_; }

  // Decoder state, as it stands after the step for the bit just coded.
  int jpegMode() const { return jpegMode_; }
  int32_t scanDataStart() const { return scanDataStart_; }
  uint32_t huffCode() const { return huffCode_; }  // bits of the current code and its extra bits
  int huffBits() const { return huffBits_; }
  int mcuPos() const { return mcuPos_; }  // low 6 bits: zigzag index in the block; high: block
  int mcuSize() const { return mcuSize_; }
  int mcuWidth() const { return mcuWidth_; }
  int mcuColumn() const { return mcuColumn_; }
  int blockComponent(int block) const { return blockComponent_[block]; }  // block < MAX_BLOCKS
  // Summary byte of the coefficient j places from the next one to be written (j may be negative).
  int coefHistoryAt(int32_t j) const {
    return coefHistory_[(coefPos_ + static_cast<uint32_t>(j)) & (COEF_HISTORY_SIZE - 1)];
  }
  uint32_t coefPos() const { return coefPos_; }
  uint32_t lastCodeHash() const { return lastCodeHash_; }
  int runSize1() const { return runSize1_; }
  int runSize2() const { return runSize2_; }
  int runSize3() const { return runSize3_; }
  int32_t dcValue() const { return dcValue_; }
  int sizeSum() const { return sizeSum_; }
  int sizeSum3() const { return sizeSum3_; }

 private:
  // Codes of one length in one table: firstCode .. endCode - 1, symbols from symbolIndex.
  struct CodeLimit {
    uint32_t firstCode;
    uint32_t endCode;
    int32_t symbolIndex;
  };

  // Each returns false when predict must stop with reportedJpeg() for this bit.
  bool parseMarkers();
  bool buildTables();
  bool decodeBit();
  bool completeCoefficient();
  // Parts of buildTables. The DHT segments seen since the image started into codeLimits and
  // symbolTable; false when one is damaged.
  bool readHuffmanTables();
  // The component and the DC and AC tables of each block of an MCU, from the scan and frame
  // headers. Returns the number of blocks (0 when the headers are damaged) and sets hmax to the
  // largest horizontal sampling factor.
  int assignBlocks(int& hmax);
  bool abandonImage() {
    jpegMode_ = 0;
    return false;
  }
  void startImage();
  void restartInterval();
  void writeCoefHistory(int summary) {
    coefHistory_[coefPos_ & (COEF_HISTORY_SIZE - 1)] = static_cast<uint8_t>(summary);
    ++coefPos_;
  }

  // Positions are computed in 64 bits so that no header field can overflow them; at() wraps
  // every position into the history anyway.
  int historyByte(int64_t position) const;

  const PredictorState& state_;
  AlignedArray<int32_t> segmentPositions_;  // 8 DHT marker positions
  AlignedArray<CodeLimit> codeLimits_;      // class x 64 + table x 16 + (length - 1)
  AlignedArray<uint8_t> symbolTable_;       // class x 1024 + table x 256 + k
  AlignedArray<int32_t> blockComponent_;
  AlignedArray<int32_t> blockDcTable_;
  AlignedArray<int32_t> blockAcTable_;
  AlignedArray<int32_t> dcPredictor_;  // per scan component
  AlignedArray<uint8_t> coefHistory_;  // one summary byte per decoded coefficient

  int segmentCount_ = 0;
  int jpegMode_ = 0;  // 0 no image, 1 start of image seen, 2 scan data located
  int reportedJpeg_ = 0;
  int segmentSkip_ = 0;
  int32_t scanDataStart_ = 0;
  int32_t scanHeaderPos_ = 0;
  int32_t frameHeaderPos_ = 0;
  int mcuSize_ = 0;
  int mcuWidth_ = 0;
  int mcuColumn_ = 0;
  uint32_t huffCode_ = 0;
  int huffBits_ = 0;
  int codeBits_ = 0;
  int runSize_ = -1;  // -1 while the code is incomplete
  int mcuPos_ = 0;
  uint32_t lastCodeHash_ = 0;
  int runSize1_ = 0, runSize2_ = 0, runSize3_ = 0;
  int32_t dcValue_ = 0;
  int sizeSum_ = 0, sizeSum1_ = 0, sizeSum2_ = 0, sizeSum3_ = 0;
  // Wraps at 2^32, a multiple of the ring size, so reading it modulo the ring stays exact.
  uint32_t coefPos_ = 0;
};

}  // namespace kavri
