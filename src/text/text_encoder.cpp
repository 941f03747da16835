/*
 * Turns a file into the transformed stream: planTransform() settles the options and dictionaries,
 * and encode() writes the header, the body and the side stream in that order. encodeBody() takes
 * the input one character at a time; letters gather in word_ until flushWord() writes them as a
 * codeword or as literals, while punctuation and white space are written with one character of
 * lookahead. Line-end decisions go to lineEnds_ during the body and are appended after it.
 * Options, dictionary and byte counts are shared through vykState, so the options must be stored
 * there before the dictionaries are loaded.
 */
#include "text/text_encoder.h"

#include <string>

#include "common/ascii.h"
#include "common/byte_order.h"
#include "platform/unlocked_io.h"
#include "text/text_analysis.h"
#include "text/dictionary_directory.h"
#include "text/vyk_state.h"
#include "platform/interrupt.h"

namespace kavri {

namespace {

// Pair-0 capital (ASCII or national) to its lower-case letter; other bytes unchanged.
uint8_t lowerInPair0(uint8_t byte) {
  if (isAsciiUpper(byte)) return static_cast<uint8_t>(byte + 32);
  const CharsetPair& pair0 = vykState.dictionary.pairs[0];
  // Capitals and small letters of a pair match by position, so the capital's position picks its
  // small letter.
  if (pair0.isUpper(byte)) return pair0.lowerLetter[pair0.upperPosition[byte]];
  return byte;
}

}  // namespace

TransformPlan planTransform(FILE* input) {
  vykState.transformMode = TRANSFORM_MODE_3;
  vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
  discoverDictionaries();
  analyzeText(input);
  releaseDictionarySample();

  TransformPlan plan;
  plan.options = vykState.transformOptions;
  if ((plan.options & OPTION_USE_DICTIONARY) != 0) {
    const TextAnalysisResult& analysis = vykState.analysis;
    // The names are read after releaseDictionarySample(), so that call has to leave them in place.
    const std::vector<std::string>& names = vykState.sample.names;
    if (analysis.mainLanguageLength > 0 && analysis.mainDictionary >= 0) {
      plan.mainPath = dictionaryPath(names[analysis.mainDictionary]);
      plan.mainPart = std::string(languagePartOf(names[analysis.mainDictionary]));
    }
    if (analysis.shortLanguageLength > 0 && analysis.shortDictionary >= 0) {
      plan.shortPath = dictionaryPath(names[analysis.shortDictionary]);
      plan.shortPart = std::string(languagePartOf(names[analysis.shortDictionary]));
    }
  }
  return plan;
}

TextEncoder::TextEncoder() : lineEnds_(std::make_unique<LineEndCoder>()) {}

void TextEncoder::encode(FILE* input, int n, FILE* output) { encode(input, n, output, planTransform(input)); }

void TextEncoder::encode(FILE* input, int n, FILE* output, const TransformPlan& plan) {
  input_ = input;
  output_ = output;
  n_ = n;
  inputLeft_ = n;
  // A new stream: a damaged one decoded earlier says nothing about this one.
  vykState.streamCorrupted = false;
  vykState.transformMode = TRANSFORM_MODE_3;
  options_ = plan.options;
  // This comes before the header bytes and the dictionary load, so that both see the same final
  // options.
  if (!has(OPTION_PURE_TEXT)) options_ &= ~OPTION_CAPITAL_CONVERSION;
  vykState.transformOptions = options_;

  long start = std::ftell(output_);
  // Holds the place of the total length, which is known only once the side stream is written.
  putBigEndian32(0, output_);
  putcUnlocked(headerByte(1, options_, vykState.transformMode), output_);
  putcUnlocked(headerByte(2, options_, vykState.transformMode), output_);
  if (!loadDictionaries(plan.mainPath.empty() ? nullptr : plan.mainPath.c_str(),
                        plan.shortPath.empty() ? nullptr : plan.shortPath.c_str(), true,
                        vykState.analysis.byteCounts))
    return;
  if (has(OPTION_USE_DICTIONARY)) {
    // loadDictionaries() may change the active pair, so it is written only after the load.
    putcUnlocked(vykState.dictionary.activePair, output_);
    // Each part is a length byte followed by its characters, so an unused dictionary takes a
    // single 0 byte.
    for (const std::string* part : {&plan.shortPart, &plan.mainPart}) {
      putcUnlocked(static_cast<int>(part->size()), output_);
      std::fwrite(part->data(), 1, part->size(), output_);
    }
  }

  encodeBody();

  uint32_t sideLength = 0;
  if (lineEnds_->hasCoded()) {
    lineEnds_->flush();
    const std::vector<uint8_t>& side = lineEnds_->output();
    std::fwrite(side.data(), 1, side.size(), output_);
    sideLength = static_cast<uint32_t>(side.size());
  }
  // Written even when 0: a reader finds it in the last four bytes and steps back from there to the
  // side stream.
  putBigEndian32(sideLength, output_);

  long end = std::ftell(output_);
  std::fseek(output_, start, SEEK_SET);
  // With no dictionary, 100 body bytes and no side stream this is 4 + 2 + 100 + 4 = 110.
  putBigEndian32(static_cast<uint32_t>(end - start), output_);
  std::fseek(output_, 0, SEEK_END);
}

// The end of input is met once, after n bytes or at the end of the file if that comes first.
int TextEncoder::readInput() {
  stopIfInterrupted();
  if (inputLeft_ > 0) {
    int c = getcUnlocked(input_);
    if (c != EOF) {
      --inputLeft_;
      return c;
    }
  }
  inputEnded_ = true;
  return END;
}

// After a line feed, under OPTION_LINE_START_SPACE, a line with no leading space gets one, a
// line with one loses it and k >= 2 spaces become k + 1, so that the decoder can undo it.
int TextEncoder::readCharacter() {
  int c;
  if (pending_ == PENDING_DOUBLE_SPACE) {
    c = ' ';
    pending_ = ' ';
  } else if (pending_ != PENDING_EMPTY) {
    c = pending_;
    pending_ = PENDING_EMPTY;
  } else {
    c = readInput();
    if (has(OPTION_LINE_START_SPACE) && previousInput_ == '\n') {
      if (c == ' ') {
        c = readInput();
        // For two spaces this call returns one and the next two calls one each, 3 in all; further
        // spaces come straight from the input.
        if (c == ' ') pending_ = PENDING_DOUBLE_SPACE;
      } else {
        // c may be END. inputEnded_ is then set, so encodeBody() stops before writing the inserted
        // space.
        pending_ = c;
        c = ' ';
      }
    }
  }
  // Bytes from the pending slot count too: the second LF of an empty line starts a line.
  previousInput_ = c;
  return c;
}

// Only lengths up to 80 matter to the line-end contexts.
int TextEncoder::lineLength(int x) const {
  // The lookahead is already counted, so this is the line's length up to and including the
  // character in hand: at the space of "ab cd", delivered_ is 3 and lineStart_ 0, giving 3.
  int64_t length = delivered_ - lineStart_ + (x == END ? 1 : 0);
  return length > 1000 ? 1000 : static_cast<int>(length);
}

int TextEncoder::takeCharacter() {
  ++delivered_;
  return readCharacter();
}

void TextEncoder::encodeBody() {
  const Codewords& codewords = vykState.dictionary.codewords;
  const CharsetPair& active = vykState.dictionary.active();
  bool pure = has(OPTION_PURE_TEXT);
  if (!has(OPTION_USE_DICTIONARY) && !pure) rawRun_ = rawRunLength_ = WHOLE_FILE_RUN;

  int c = readCharacter();
  delivered_ = 0;
  while (!inputEnded_ && !vykState.streamCorrupted) {
    if (rawRun_ > 0) {
      // Only text bytes use up the run; another kind of byte restarts it. From 32, ten letters
      // leave 22 and a zero byte makes it 32 again.
      if (pure || isTextByte(c)) {
        if (--rawRun_ == 0) eolModelFresh_ = true;
      } else {
        rawRun_ = rawRunLength_;
      }
      put(c);
      c = takeCharacter();
    } else if (c >= 0 && codewords.specialBytes[c]) {
      // The pending letters came before c in the input, so they must go out before the escape.
      flushWord();
      put(MARKER_ESCAPE);
      put(c);
      if (!pure && !isTextByte(c)) rawRun_ = rawRunLength_;
      previousProcessed_ = c;
      c = takeCharacter();
    } else if (c >= 0 && (isAsciiLower(c) || active.isLower(c))) {
      handleLowerCase(c);
      c = takeCharacter();
    } else if (c >= 0 && (isAsciiUpper(c) || active.isUpper(c))) {
      handleUpperCase(c);
      c = takeCharacter();
    } else {
      // handleOther() leaves its lookahead in c; calling takeCharacter() here as well would lose a
      // character.
      handleOther(c);
    }
  }
  // Input that ends in a letter leaves its last word still in word_.
  flushWord();
}

void TextEncoder::startWord(int letter, CaseState state) {
  word_[0] = static_cast<uint8_t>(letter);
  wordLength_ = 1;
  caseState_ = state;
}

void TextEncoder::appendLetter(int letter) {
  word_[wordLength_++] = static_cast<uint8_t>(letter);
  // A full buffer is written at once, so word_ cannot overflow; the next letter starts a new word
  // with its own case state.
  if (wordLength_ == MAX_WORD_LENGTH) flushWord();
}

void TextEncoder::handleLowerCase(int c) {
  const WordDictionary& dictionary = vykState.dictionary;
  int letter = c;
  if (!isAsciiLower(c) && dictionary.activePair > 0)
    letter = dictionary.pairs[0].lowerLetter[dictionary.active().lowerPosition[c]];
  previousProcessed_ = letter;
  if (wordLength_ == 0) {
    caseState_ = CASE_LOWER;
  } else if (caseState_ == CASE_ALL_CAPITALS) {
    // The marker ends the run of capitals inside a word: with capital conversion "ABc" becomes 12
    // a b 11 c.
    flushWord();
    if (has(OPTION_CAPITAL_CONVERSION)) put(MARKER_LOWER_AFTER);
    startWord(letter, CASE_LOWER);
    return;
  }
  appendLetter(letter);
}

void TextEncoder::handleUpperCase(int c) {
  const WordDictionary& dictionary = vykState.dictionary;
  int letter = c;
  if (!isAsciiUpper(c) && dictionary.activePair > 0)
    letter = dictionary.pairs[0].upperLetter[dictionary.active().upperPosition[c]];
  previousProcessed_ = letter;
  if (wordLength_ == 0) {
    caseState_ = CASE_CAPITALISED;
  } else if (caseState_ == CASE_CAPITALISED) {
    // A second capital right after the first makes the word all capitals, as in "AB"; a later one,
    // as in "AbC", ends "Ab" and starts a new word.
    if (wordLength_ == 1) {
      caseState_ = CASE_ALL_CAPITALS;
    } else {
      flushWord();
      startWord(letter, CASE_CAPITALISED);
      return;
    }
  } else if (caseState_ == CASE_LOWER) {
    flushWord();
    startWord(letter, CASE_CAPITALISED);
    return;
  }
  appendLetter(letter);
}

// Punctuation, digits, white space and other non-letters. c becomes the lookahead.
void TextEncoder::handleOther(int& c) {
  flushWord();
  // Taken before c is written, because the line-end and punctuation rules below depend on what
  // follows.
  int x = takeCharacter();
  if (has(OPTION_EOL_CODING) && (c == ' ' || c == '\n' || (c == '\r' && x == '\n'))) {
    codeLineEnd(c, x);
  } else if (c == END) {
    // nothing to write
  } else if (has(OPTION_WORD_SURROROUNDING_MODELING) && c > 0x20) {
    if (isAsciiLower(previousProcessed_) || isAsciiUpper(previousProcessed_)) {
      // With no inserted spaces, delivered_ equals n_ when c is the last character: at the "!" of
      // "Hi!" both are 3, so it goes out bare.
      if (delivered_ < n_) {
        put(' ');
        put(MARKER_GLUED);
      }
      put(c);
    } else if (isAsciiLower(x)) {
      put(c);
      put(MARKER_LOWER_AFTER);
      put(' ');
    } else {
      put(c);
    }
  } else {
    put(c);
  }
  // After a coded CR LF, c is the LF and x the character behind it, so the pair is passed in one
  // step.
  previousProcessed_ = c;
  c = x;
}

// c is a space, an LF, or a CR with x the LF after it.
void TextEncoder::codeLineEnd(int& c, int& x) {
  // True at the start and after a raw run has ended, so the model restarts at the next space or
  // line end.
  if (eolModelFresh_) {
    eolModelFresh_ = false;
    lineEnds_->resetModel();
  }
  if (c == '\r') {
    if (lineEndStyle_ == LineEndCoder::STYLE_LF) {
      // The LF comes next, on its own, as in a file of LF line ends.
      put('\r');
      return;
    }
    c = '\n';
    x = takeCharacter();
    // At the line end of "ab" CR LF delivered_ is 4, and lineStart_ moves from 0 to 1, so the
    // length is 3, as with a plain LF.
    ++lineStart_;  // the dropped CR is not part of the line's length
    int r = lineEnds_->decideEncode(previousProcessed_, '\n', x, lineLength(x));
    // The style is coded once, at the first line end written as a space. Until then line ends
    // stand in the body as 10 or 7, which already tells them apart.
    if (lineEndStyle_ == LineEndCoder::STYLE_UNDECIDED && r == ' ') {
      lineEnds_->encodeStyle(LineEndCoder::STYLE_CRLF);
      lineEndStyle_ = LineEndCoder::STYLE_CRLF;
    }
    lineStart_ = delivered_;
    put(r == '\n' ? MARKER_CRLF : ' ');
  } else if (c == '\n') {
    // A space now stands for CR LF, so a lone LF must stay visible in the body and skips the
    // coder.
    if (lineEndStyle_ == LineEndCoder::STYLE_CRLF) {
      put('\n');
    } else {
      int r = lineEnds_->decideEncode(previousProcessed_, '\n', x, lineLength(x));
      if (lineEndStyle_ == LineEndCoder::STYLE_UNDECIDED && r == ' ') {
        lineEnds_->encodeStyle(LineEndCoder::STYLE_LF);
        lineEndStyle_ = LineEndCoder::STYLE_LF;
      }
      put(r);
    }
    lineStart_ = delivered_;
  } else {
    // Real spaces are passed to the coder too, since a space in the body may also stand for a line
    // end.
    lineEnds_->decideEncode(previousProcessed_, ' ', x, lineLength(x));
    put(' ');
  }
}

void TextEncoder::flushWord() {
  int length = wordLength_;
  if (length == 0) return;
  wordLength_ = 0;
  int marker = 0;
  if (caseState_ != CASE_LOWER && has(OPTION_CAPITAL_CONVERSION)) {
    if (caseState_ == CASE_CAPITALISED) {
      word_[0] = lowerInPair0(word_[0]);
      marker = MARKER_CAPITALISED;
    } else {
      for (int i = 0; i < length; ++i) word_[i] = lowerInPair0(word_[i]);
      marker = MARKER_ALL_CAPITALS;
    }
  }
  // readWords() drops tokens of fewer than three bytes, so shorter words cannot be found.
  if (has(OPTION_USE_DICTIONARY) && length >= 3) {
    int index = findWord(word_, length);
    if (index >= 0) {
      if (marker) put(marker);
      writeCodeword(index);
      return;
    }
    if (has(OPTION_TRY_SHORTER_WORD)) {
      int prefixIndex = -1, prefixLength = 0;
      // The loop runs on after a match so that the longest prefix wins; a word of 10 letters tries
      // 7, 8 and 9.
      for (int p = SHORTEST_PARTIAL_MATCH; p < length; ++p) {
        int found = findWord(word_, p);
        if (found >= 0) {
          prefixIndex = found;
          prefixLength = p;
        }
      }
      if (prefixIndex >= 0) {
        if (marker) put(marker);
        writeCodeword(prefixIndex);
        writeLiterals(word_ + prefixLength, length - prefixLength);
        return;
      }
      // Suffixes are tried only when no prefix matched, longest first, so the first hit is taken.
      for (int q = length - 1; q >= SHORTEST_PARTIAL_MATCH; --q) {
        int found = findWord(word_ + length - q, q);
        if (found >= 0) {
          if (marker) put(marker);
          writeLiterals(word_, length - q);
          writeCodeword(found);
          return;
        }
      }
    }
  }
  if (marker) put(marker);
  writeLiterals(word_, length);
}

// Literal letters go out in the text's own charset; only lookups see pair 0.
void TextEncoder::writeLiterals(const uint8_t* bytes, int length) {
  const WordDictionary& dictionary = vykState.dictionary;
  if (dictionary.activePair == 0) {
    std::fwrite(bytes, 1, static_cast<size_t>(length), output_);
    return;
  }
  const CharsetPair& pair0 = dictionary.pairs[0];
  const CharsetPair& active = dictionary.active();
  // Undoes the mapping of handleLowerCase() and handleUpperCase(): a letter's position in pair 0
  // picks the letter at that position in the active pair. Bytes outside pair 0 stay as they are.
  for (int i = 0; i < length; ++i) {
    uint8_t b = bytes[i];
    if (pair0.isLower(b))
      b = active.lowerLetter[pair0.lowerPosition[b]];
    else if (pair0.isUpper(b))
      b = active.upperLetter[pair0.upperPosition[b]];
    put(b);
  }
}

void TextEncoder::writeCodeword(int index) {
  uint8_t bytes[4];
  // findWord() returns only indexes below the layout's capacity, so the index has a codeword.
  int length = encodeIndex(vykState.dictionary.codewords, index, bytes);
  std::fwrite(bytes, 1, static_cast<size_t>(length), output_);
}

}  // namespace kavri
