#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/unlocked_io.h"
#include "text/line_end_coder.h"
#include "text/transformed_stream.h"
#include "text/transform_options.h"

namespace kavri {

// What a file is transformed with: the options and the dictionaries to load (empty: none),
// with the language parts the stream records for them.
struct TransformPlan {
  TransformOptions options = 0;
  std::string mainPath, shortPath;
  std::string mainPart, shortPart;
};

// Discovers the dictionaries and analyses input (rewound to its start afterwards) as the
// encoder does before it writes a stream; leaves the byte counts in vykState.analysis.
TransformPlan planTransform(FILE* input);

// The word-replacing encoder of the text transform. encode() reads n bytes of input (at its
// start) and writes the whole transformed stream to output (at the start of an empty file):
// total length, header, body, line-end side stream and its length. It discovers the
// dictionaries and analyses the input itself, so the options may differ from detection's only if
// the dictionary files changed in between. A dictionary that fails to load leaves a six-byte
// stream whose length field is 0, which the round-trip check rejects. One object per file.
class TextEncoder {
 public:
  TextEncoder();
  void encode(FILE* input, int n, FILE* output);
  // The same with a plan made elsewhere (the pair is still chosen from vykState.analysis).
  void encode(FILE* input, int n, FILE* output, const TransformPlan& plan);

 private:
  enum CaseState { CASE_LOWER = 0, CASE_CAPITALISED = 1, CASE_ALL_CAPITALS = 2 };
  static constexpr int END = -1;                 // end of input, as a character
  static constexpr int NONE = -2;                // no previous input byte yet
  static constexpr int PENDING_EMPTY = -3;       // pending slot states besides a byte or END
  static constexpr int PENDING_DOUBLE_SPACE = -4;

  void encodeBody();
  int readInput();
  int readCharacter();
  int takeCharacter();
  void put(int byte) { putcUnlocked(byte, output_); }
  bool has(TransformOptions option) const { return (options_ & option) != 0; }

  void handleLowerCase(int c);
  void handleUpperCase(int c);
  void appendLetter(int letter);
  void startWord(int letter, CaseState state);
  void handleOther(int& c);
  void codeLineEnd(int& c, int& x);
  int lineLength(int x) const;

  void flushWord();
  void writeLiterals(const uint8_t* bytes, int length);
  void writeCodeword(int index);

  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  int n_ = 0;
  int inputLeft_ = 0;
  bool inputEnded_ = false;
  TransformOptions options_ = 0;

  uint8_t word_[MAX_WORD_LENGTH];
  int wordLength_ = 0;
  CaseState caseState_ = CASE_LOWER;

  int pending_ = PENDING_EMPTY;
  int previousInput_ = NONE;
  int previousProcessed_ = 0;
  int64_t delivered_ = 0;  // characters delivered since the first; inserted spaces count
  int64_t lineStart_ = 0;
  int rawRun_ = 0;
  int rawRunLength_ = RAW_RUN_LENGTH;

  int lineEndStyle_ = LineEndCoder::STYLE_UNDECIDED;
  bool eolModelFresh_ = true;
  std::unique_ptr<LineEndCoder> lineEnds_;
};

}  // namespace kavri
