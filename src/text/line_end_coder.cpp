/*
 * Codes space-or-line-end choices as binary decisions of a range coder, splitting the range by two
 * adaptive counts per context. Encoding runs from decideEncode or encodeStyle through
 * encodeNormalize and shiftLow into output_, with one flush before the output is read. Decoding
 * begins with startDecoder and must repeat the encoder's calls and model resets in the same order
 * with the same arguments, because both sides rebuild the same counts.
 */
#include "text/line_end_coder.h"

#include <cstdio>

namespace kavri {

LineEndCoder::LineEndCoder() {
  output_.reserve(initialBufferSize);
  resetModel();
}

int LineEndCoder::contextNumber(int prev, int next, int lineLength) {
  if (next < 'a' || next > 'z') return -1;
  if (prev == '\'' || prev == '.')
    prev = '}';
  else if (prev == ',')
    prev = '{';
  else if (prev < 'a' || prev > 'z')
    return -1;
  if (lineLength < 0) lineLength = 0;  // cannot happen in a well-formed stream
  if (lineLength > 80) lineLength = 80;
  // Letters share classes in pairs, while '{' and '}' lie just past 'z' and get classes 13 and 14.
  // For 'e', 't' and length 42 the sum is 10 + 2 + 640 + 85 = 737.
  return 5 * ((prev - 97) / 2) + (next - 32) / 32 + 80 * (lineLength / 5) + 85;
}

void LineEndCoder::resetModel() {
  for (int i = 0; i < contextCount; ++i) spaceCount_[i] = eolCount_[i] = 1;
}

void LineEndCoder::updateCounts(int number, bool lineEnd) {
  uint32_t& grown = lineEnd ? eolCount_[number] : spaceCount_[number];
  grown += 4;
  if (spaceCount_[number] + eolCount_[number] > countLimit) {
    // Rounding up keeps a count from reaching 0, which would leave its choice no range: 32769 and
    // 1 become 16385 and 1.
    spaceCount_[number] = (spaceCount_[number] + 1) / 2;
    eolCount_[number] = (eolCount_[number] + 1) / 2;
  }
}

void LineEndCoder::shiftLow() {
  uint32_t carry = static_cast<uint32_t>(low_ >> 32);
  uint32_t low32 = static_cast<uint32_t>(low_);
  if (carry == 0 && low32 >= 0xFF000000u) {
    // A later carry could turn this FF into 00 and raise the byte before it, so it is only
    // counted: with cache_ at hex 12 and two pending, a carry writes 13 00 00.
    ++pendingFF_;
  } else {
    output_.push_back(static_cast<uint8_t>(cache_ + carry));
    for (; pendingFF_ > 0; --pendingFF_) output_.push_back(static_cast<uint8_t>(0xFF + carry));
    cache_ = static_cast<uint8_t>(low32 >> 24);
  }
  low_ = static_cast<uint32_t>(low32 << 8);
}

void LineEndCoder::encodeNormalize() {
  while (range_ < (1u << 24)) {
    shiftLow();
    range_ <<= 8;
  }
}

int LineEndCoder::decideEncode(int prev, int c, int next, int lineLength) {
  int number = contextNumber(prev, next, lineLength);
  if (number < 0) return c;
  ++codedDecisions_;
  uint32_t s = spaceCount_[number], e = eolCount_[number];
  uint32_t t = range_ / (s + e);
  bool lineEnd = c != ' ';
  if (lineEnd) {
    // The space owns the lower s * t of the range and the line end the part above; decideDecode
    // relies on this order.
    low_ += static_cast<uint64_t>(s) * t;
    range_ = e * t;
  } else {
    range_ = s * t;
  }
  encodeNormalize();
  updateCounts(number, lineEnd);
  return ' ';
}

void LineEndCoder::encodeStyle(int style) {
  styleCoded_ = true;
  uint32_t half = range_ >> 1;
  if (style == STYLE_LF) low_ += half;
  range_ = half;
  encodeNormalize();
}

void LineEndCoder::flush() {
  // Five shifts push out cache_, the pending bytes and all four bytes of low_.
  for (int i = 0; i < 5; ++i) shiftLow();
}

void LineEndCoder::startDecoder(const uint8_t* bytes, int m) {
  resetModel();
  input_.assign(bytes, bytes + (m > 0 ? m : 0));
  readPosition_ = 0;
  exhausted_ = false;
  range_ = 0xFFFFFFFFu;
  code_ = 0;
  // The first of the five bytes comes from the initial cache_ and drops out of the 32-bit code_.
  // With m = 0 nothing is read, so an empty side stream is not yet exhausted.
  if (m > 0)
    for (int i = 0; i < 5; ++i) code_ = (code_ << 8) | static_cast<uint32_t>(nextSideByte());
}

int LineEndCoder::nextSideByte() {
  if (readPosition_ < input_.size()) return input_[readPosition_++];
  // Once per stream: the file's transform stops at the end of the current step anyway.
  if (!exhausted_) std::printf("File is corrupted! (RangeCoder)\n");
  exhausted_ = true;
  return 0;
}

void LineEndCoder::decodeNormalize() {
  while (range_ < (1u << 24)) {
    code_ = (code_ << 8) | static_cast<uint32_t>(nextSideByte());
    range_ <<= 8;
  }
}

int LineEndCoder::decideDecode(int prev, int next, int lineLength) {
  int number = contextNumber(prev, next, lineLength);
  if (number < 0) return ' ';
  uint32_t s = spaceCount_[number], e = eolCount_[number];
  uint32_t t = range_ / (s + e);
  bool lineEnd = code_ / t >= s;
  if (lineEnd) {
    code_ -= s * t;
    range_ = e * t;
  } else {
    range_ = s * t;
  }
  decodeNormalize();
  updateCounts(number, lineEnd);
  return lineEnd ? '\n' : ' ';
}

int LineEndCoder::decodeStyle() {
  uint32_t half = range_ >> 1;
  int style = STYLE_CRLF;
  if (code_ >= half) {
    style = STYLE_LF;
    code_ -= half;
  }
  range_ = half;
  decodeNormalize();
  return style;
}

}  // namespace kavri
