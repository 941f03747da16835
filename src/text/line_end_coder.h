#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavri {

// Side channel of the text transform: for each space or line feed between two words in a
// suitable context it stores which of the two it was, with a small adaptive model and its own
// carry-propagating range coder. Also stores once per file whether line ends are CR LF or LF.
// One object serves one direction for one file; it is independent of the payload coder.
class LineEndCoder {
 public:
  static constexpr int contextCount = 2520;
  static constexpr int countLimit = 0x7FFF;
  static constexpr int initialBufferSize = 10240;

  enum Style { STYLE_UNDECIDED = 0, STYLE_CRLF = 1, STYLE_LF = 2 };

  LineEndCoder();

  // Context number (87..1437) of a space or line end between prev and next on a line of
  // lineLength characters, or -1 when the pair does not qualify: next must be a..z, prev a..z,
  // an apostrophe, a comma or a full stop.
  static int contextNumber(int prev, int next, int lineLength);

  // Every counter back to 1; done at the first space or line end of a file and after raw runs.
  void resetModel();

  // Encoder. c is ' ' or '\n'. In a qualifying context the choice is coded and a space is
  // returned; otherwise nothing is coded and c is returned.
  int decideEncode(int prev, int c, int next, int lineLength);
  void encodeStyle(int style);
  // True once a decision or the style has been coded: only then is the side stream flushed.
  bool hasCoded() const { return codedDecisions_ > 0 || styleCoded_; }
  int codedDecisions() const { return codedDecisions_; }
  // Finishes the encoder; output() then holds the whole side stream.
  void flush();
  const std::vector<uint8_t>& output() const { return output_; }

  // Decoder over the m side-stream bytes (copied). Resets the model; m = 0 gives a decoder
  // that answers "space" until it would need a byte.
  void startDecoder(const uint8_t* bytes, int m);
  // ' ' or '\n' for a space of the body. Reading past the side stream reads 0 and sets
  // exhausted(); the first such read prints "File is corrupted! (RangeCoder)\n".
  int decideDecode(int prev, int next, int lineLength);
  int decodeStyle();
  bool exhausted() const { return exhausted_; }

  uint32_t spaceCount(int number) const { return spaceCount_[number]; }
  uint32_t eolCount(int number) const { return eolCount_[number]; }

 private:
  void updateCounts(int number, bool lineEnd);
  void encodeNormalize();
  void shiftLow();
  void decodeNormalize();
  int nextSideByte();

  uint32_t spaceCount_[contextCount];
  uint32_t eolCount_[contextCount];

  uint32_t range_ = 0xFFFFFFFFu;
  uint64_t low_ = 0;  // 32 bits and a carry
  uint8_t cache_ = 0;
  uint32_t pendingFF_ = 0;
  std::vector<uint8_t> output_;
  int codedDecisions_ = 0;
  bool styleCoded_ = false;

  uint32_t code_ = 0;
  std::vector<uint8_t> input_;
  std::size_t readPosition_ = 0;
  bool exhausted_ = false;
};

}  // namespace kavri
