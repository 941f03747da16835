#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/temporary_file.h"
#include "text/encoded_input.h"
#include "text/line_end_coder.h"
#include "text/transform_options.h"

namespace kavri {

// The decoder of the text transform, serving one DictionaryFilter: decode() returns the next
// restored byte, or -1 once the stream is used up or found damaged.
//
// While a file is checked the stream is read from input.tmp. While extracting, the first call
// copies the whole stream (its length comes first) from input.nextEncodedByte() into a
// temporary file of its own, so the payload coder has moved past this stream whatever happens
// next. input.consumed ends equal to the stream's length for a well-formed stream.
//
// Damaged streams end the file early, never the process: "File is corrupted!" for a codeword
// that names no loaded word, "File is corrupted! (RangeCoder)" for a side stream that runs out,
// "error" for a four-byte codeword without a class-1 last byte (decoding goes on). A stream that
// cannot be restored (damaged, a dictionary it names cannot be opened, a staging file that
// cannot be written) sets input.failure to why; the stream is still taken from the payload
// whole, so the files after it decode in step.
class TextDecoder {
 public:
  explicit TextDecoder(EncodedInput& input);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  int decode();

 private:
  enum Phase { PHASE_NOT_STARTED = 0, PHASE_DECODING = 1, PHASE_FINISHED = 2 };
  enum Held { HELD_NONE, HELD_SPACE, HELD_CANCELLED };
  enum Capitals { CAPITALS_NONE, CAPITALS_NEXT, CAPITALS_ALL };
  static constexpr int END = -1;
  static constexpr int NONE = -2;

  bool stage();
  bool start();
  bool readSideStream(int64_t total, int64_t headerLength, std::vector<uint8_t>& side);
  int nextBodyByte();
  void step();
  void decodeCodeword(int first);
  void literal(int b);
  void output(int x);
  void writeLineStart(int x);
  int upperInActive(int b) const;
  bool has(TransformOptions option) const { return (options_ & option) != 0; }

  EncodedInput& input_;
  bool firstCall_ = true;
  Phase phase_ = PHASE_NOT_STARTED;
  std::unique_ptr<TemporaryFile> staging_;
  FILE* source_ = nullptr;
  bool fromFilterTmp_ = false;
  TransformOptions options_ = 0;

  int64_t bodyLeft_ = 0;
  int current_ = END;
  std::vector<uint8_t> chunk_;
  size_t chunkRead_ = 0;

  Held held_ = HELD_NONE;
  Capitals capitals_ = CAPITALS_NONE;
  int previousCharacter_ = 0;
  int previousOutput_ = NONE;
  int64_t outputCount_ = 0;
  int64_t lineStart_ = -1;
  int rawRun_ = 0;
  int rawRunLength_ = 0;
  bool eolModelFresh_ = true;
  int lineEndStyle_ = LineEndCoder::STYLE_UNDECIDED;
  std::unique_ptr<LineEndCoder> lineEnds_;
};

}  // namespace kavri
