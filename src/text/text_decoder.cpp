#include "text/text_decoder.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/progress.h"
#include "platform/path_separator.h"
#include "platform/unlocked_io.h"
#include "text/dictionary_directory.h"
#include "text/transformed_stream.h"
#include "text/vyk_state.h"

namespace kavri {

namespace {

// Reads 4 bytes big-endian; false at the end of the stream.
bool readBigEndian(FILE* source, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    int c = getcUnlocked(source);
    if (c == EOF) return false;
    value = (value << 8) | static_cast<uint32_t>(c);
  }
  return true;
}

// A name field: its length byte, then that many bytes.
bool readNameField(FILE* source, std::string& part) {
  int length = getcUnlocked(source);
  if (length == EOF) return false;
  part.clear();
  for (int i = 0; i < length; ++i) {
    int c = getcUnlocked(source);
    if (c == EOF) return false;
    part.push_back(static_cast<char>(c));
  }
  return true;
}

// Pair-0 letter to upper case (ASCII or national); other bytes unchanged.
uint8_t upperInPair0(uint8_t byte) {
  if (isAsciiLower(byte)) return static_cast<uint8_t>(byte - 32);
  const CharsetPair& pair0 = vykState.dictionary.pairs[0];
  if (pair0.isLower(byte)) return pair0.upperLetter[pair0.lowerPosition[byte]];
  return byte;
}

// Loads the dictionaries a stream names. Where a folder beside the program and an installed one
// both hold a file of that name, the copies whose content has the CRC the archive recorded are
// taken; otherwise (and when none match, so that the check reports it) the first of each.
bool loadMatchingDictionaries(const std::vector<std::string>& mainPaths, const std::vector<std::string>& shortPaths,
                              std::optional<uint32_t> expected) {
  if (expected && (mainPaths.size() > 1 || shortPaths.size() > 1)) {
    for (const std::string& mainPath : mainPaths)
      for (const std::string& shortPath : shortPaths)
        if (loadDictionaries(mainPath, shortPath, false, nullptr) && vykState.dictionary.contentCrc == expected)
          return true;
  }
  return loadDictionaries(mainPaths.front(), shortPaths.front(), false, nullptr);
}

}  // namespace

TextDecoder::TextDecoder(EncodedInput& input) : input_(input), lineEnds_(std::make_unique<LineEndCoder>()) {
  chunk_.reserve(4096);
}

TextDecoder::~TextDecoder() = default;

bool TextDecoder::stage() {
  if (input_.tmp) {
    source_ = input_.tmp;
    fromFilterTmp_ = true;
    return true;
  }
  staging_ = std::make_unique<TemporaryFile>("kavri-vyk-");
  FILE* file = staging_->stream();
  if (!file) input_.failure = std::string("cannot create a scratch file: ") + std::strerror(errno);
  uint32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    int c = input_.nextEncodedByte() & 255;
    total = (total << 8) | static_cast<uint32_t>(c);
    if (file) putcUnlocked(c, file);
  }
  if (input_.decodedSize >= 0 && total > maxTextStreamLength(input_.decodedSize)) {
    std::printf("File is corrupted!\n");
    input_.failure = "damaged text stream (its length does not fit the file)";
    return false;
  }
  // The whole stream is taken from the payload even when it cannot be kept, so the payload
  // stays in step for the files after this one.
  int64_t rest = static_cast<int64_t>(total) - 4;
  for (int64_t k = 0; k < rest; ++k) {
    // A payload cut short ends here, not after gigabytes of a length read from garbage.
    if (input_.cutShort()) return false;
    int c = input_.nextEncodedByte() & 255;
    if (file) putcUnlocked(c, file);
    showProgress(k);
  }
  if (!file) return false;
  if (std::fflush(file) != 0 || std::ferror(file)) {
    input_.failure = staging_->path() + ": cannot write: " + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  std::rewind(file);
  source_ = file;
  return true;
}

// The side stream sits right before the final 4 bytes that give its length m.
bool TextDecoder::readSideStream(int64_t total, int64_t headerLength, std::vector<uint8_t>& side) {
  side.clear();
  if (total < headerLength + 4 || std::fseek(source_, static_cast<long>(total - 4), SEEK_SET) != 0) return false;
  uint32_t m = 0;
  if (!readBigEndian(source_, m) || m == 0 || m >= total || m > total - headerLength - 4) return false;
  // The four bytes before were readable, so all m bytes lie inside the file.
  if (std::fseek(source_, static_cast<long>(total - 4 - m), SEEK_SET) != 0) return false;
  side.resize(m);
  side.resize(std::fread(side.data(), 1, m, source_));
  return true;
}

bool TextDecoder::start() {
  // A new stream: a damaged one decoded earlier says nothing about this one.
  vykState.streamCorrupted = false;
  std::rewind(source_);
  uint32_t total = 0;
  int header1, header2;
  if (!readBigEndian(source_, total) || (header1 = getcUnlocked(source_)) == EOF || (header2 = getcUnlocked(source_)) == EOF) {
    input_.failure = "damaged text stream (cut short)";
    return false;
  }

  vykState.transformMode = header1 & 3;
  TransformOptions options = optionsFromHeader(header1, header2);
  if ((options & OPTION_PURE_TEXT) == 0) options &= ~OPTION_CAPITAL_CONVERSION;
  vykState.transformOptions = options_ = options;

  int64_t headerLength = 6;
  std::vector<std::string> mainPaths{""}, shortPaths{""};
  if (has(OPTION_USE_DICTIONARY)) {
    int pair = getcUnlocked(source_);
    std::string shortPart, mainPart;
    if (pair == EOF || !readNameField(source_, shortPart) || !readNameField(source_, mainPart)) {
      input_.failure = "damaged text stream (cut short)";
      return false;
    }
    vykState.dictionary.activePair = pair;
    if (!shortPart.empty()) shortPaths = shortDictionaryPaths(shortPart);
    if (!mainPart.empty()) mainPaths = mainDictionaryPaths(mainPart);
    headerLength += 3 + static_cast<int64_t>(shortPart.size() + mainPart.size());
  }
  bool loaded = loadMatchingDictionaries(mainPaths, shortPaths, input_.expectedDictionaryCrc);
  if (vykState.dictionary.activePair >= CHARSET_PAIRS) vykState.dictionary.activePair = 0;
  if (!loaded) {
    const std::string& unopened = vykState.dictionary.unopenedPath;
    if (unopened.empty())
      input_.failure = "damaged text stream (its dictionaries do not fit it)";
    else
      input_.failure = "dictionary " + unopened.substr(directoryOf(unopened).size()) + " cannot be opened in " +
                        directoryOf(unopened);
    return false;
  }

  std::vector<uint8_t> side;
  readSideStream(total, headerLength, side);
  int64_t m = static_cast<int64_t>(side.size());
  lineEnds_->startDecoder(side.data(), static_cast<int>(m));
  if (lineEnds_->exhausted()) vykState.streamCorrupted = true;
  if (std::fseek(source_, static_cast<long>(headerLength), SEEK_SET) != 0) return false;
  bodyLeft_ = static_cast<int64_t>(total) - headerLength - m - 4;
  if (bodyLeft_ < 0) bodyLeft_ = 0;
  // The check counts every byte of the stream; the body adds its own as it is read.
  if (fromFilterTmp_) input_.consumed += static_cast<int>(headerLength + m + 4);

  eolModelFresh_ = true;
  lineStart_ = -1;
  outputCount_ = 0;
  held_ = HELD_NONE;
  capitals_ = CAPITALS_NONE;
  lineEndStyle_ = LineEndCoder::STYLE_UNDECIDED;
  // Each file starts with nothing behind it, as the encoder's does.
  previousOutput_ = NONE;
  previousCharacter_ = 0;
  if (has(OPTION_USE_DICTIONARY) || has(OPTION_PURE_TEXT)) {
    rawRun_ = 0;
    rawRunLength_ = RAW_RUN_LENGTH;
  } else {
    rawRun_ = rawRunLength_ = WHOLE_FILE_RUN;
  }
  chunk_.clear();
  chunkRead_ = 0;
  current_ = nextBodyByte();
  return true;
}

int TextDecoder::nextBodyByte() {
  if (bodyLeft_ <= 0) return END;
  --bodyLeft_;
  int c = fromFilterTmp_ ? input_.nextEncodedByte() : getcUnlocked(source_);
  if (c == EOF) bodyLeft_ = 0;
  return c;
}

int TextDecoder::decode() {
  if (firstCall_) {
    firstCall_ = false;
    if (!stage()) phase_ = PHASE_FINISHED;
  }
  if (phase_ == PHASE_NOT_STARTED) phase_ = start() ? PHASE_DECODING : PHASE_FINISHED;
  if (phase_ == PHASE_FINISHED) return -1;
  if (chunkRead_ < chunk_.size()) return chunk_[chunkRead_++];
  while (current_ != END) {
    chunk_.clear();
    chunkRead_ = 0;
    step();
    if (vykState.streamCorrupted) {
      phase_ = PHASE_FINISHED;
      input_.failure = "damaged text stream";
    }
    if (!chunk_.empty()) return chunk_[chunkRead_++];
    if (phase_ == PHASE_FINISHED) return -1;
  }
  phase_ = PHASE_FINISHED;
  if (held_ == HELD_SPACE) {
    held_ = HELD_NONE;
    return ' ';
  }
  return -1;
}

void TextDecoder::step() {
  int b = current_;
  const Codewords& codewords = vykState.dictionary.codewords;
  if (rawRun_ > 0) {
    writeLineStart(b);
    if (has(OPTION_PURE_TEXT) || isTextByte(b)) {
      if (--rawRun_ == 0) eolModelFresh_ = true;
    } else {
      rawRun_ = rawRunLength_;
    }
  } else if (has(OPTION_USE_DICTIONARY) && codewords.isCodewordByte(b)) {
    decodeCodeword(b);
  } else if (codewords.specialBytes[b]) {
    switch (b) {
      case MARKER_ESCAPE: {
        int escaped = nextBodyByte();
        if (escaped == END) break;
        capitals_ = CAPITALS_NONE;
        output(escaped);
        if (!has(OPTION_PURE_TEXT) && !isTextByte(escaped)) rawRun_ = rawRunLength_;
        break;
      }
      case MARKER_CRLF:
        output('\r');
        literal('\n');
        break;
      case MARKER_GLUED:
        if (held_ == HELD_SPACE) held_ = HELD_CANCELLED;
        break;
      case MARKER_LOWER_AFTER:
        capitals_ = CAPITALS_NONE;
        current_ = nextBodyByte();
        if (current_ == ' ') current_ = nextBodyByte();
        return;
      case MARKER_ALL_CAPITALS:
        capitals_ = CAPITALS_ALL;
        break;
      case MARKER_CAPITALISED:
        capitals_ = CAPITALS_NEXT;
        break;
      default:  // a special byte that is neither a marker nor a codeword byte: keep it
        literal(b);
        break;
    }
  } else {
    literal(b);
  }
  current_ = nextBodyByte();
}

void TextDecoder::decodeCodeword(int first) {
  const WordDictionary& dictionary = vykState.dictionary;
  const Codewords& codewords = dictionary.codewords;
  int length = codewords.codewordClass(first);
  uint8_t bytes[4] = {static_cast<uint8_t>(first)};
  bool complete = true;
  for (int i = 1; i < length; ++i) {
    int c = nextBodyByte();
    if (c == END || !codewords.isCodewordByte(c)) complete = false;
    bytes[i] = static_cast<uint8_t>(c & 255);
  }
  if (length == 4 && codewords.codewordClass(bytes[3]) != 1) std::printf("error\n");
  int64_t index = complete ? decodeIndex(codewords, bytes, length) : -1;
  if (index < 1 || index >= dictionary.count) {
    std::printf("File is corrupted!\n");
    vykState.streamCorrupted = true;
    return;
  }
  const uint8_t* word = dictionary.word(static_cast<int>(index));
  int wordLength = dictionary.length(static_cast<int>(index));
  const CharsetPair& pair0 = dictionary.pairs[0];
  const CharsetPair& active = dictionary.active();
  for (int i = 0; i < wordLength; ++i) {
    uint8_t c = word[i];
    if (capitals_ == CAPITALS_ALL || (capitals_ == CAPITALS_NEXT && i == 0)) c = upperInPair0(c);
    if (dictionary.activePair > 0) {
      if (pair0.isLower(c))
        c = active.lowerLetter[pair0.lowerPosition[c]];
      else if (pair0.isUpper(c))
        c = active.upperLetter[pair0.upperPosition[c]];
    }
    output(c);
  }
  if (capitals_ == CAPITALS_NEXT && wordLength > 0) capitals_ = CAPITALS_NONE;
}

int TextDecoder::upperInActive(int b) const {
  if (isAsciiLower(b)) return b - 32;
  const CharsetPair& active = vykState.dictionary.active();
  if (b >= 0 && active.isLower(b)) return active.upperLetter[active.lowerPosition[b]];
  return b;
}

void TextDecoder::literal(int b) {
  bool letter = isAsciiLower(b) || (b >= 0 && vykState.dictionary.active().isLower(b));
  if (capitals_ == CAPITALS_ALL) {
    if (letter)
      b = upperInActive(b);
    else
      capitals_ = CAPITALS_NONE;
  } else if (capitals_ == CAPITALS_NEXT) {
    b = upperInActive(b);
    capitals_ = CAPITALS_NONE;
  }
  output(b);
}

// Holds each space back until the next character shows whether it was a line end.
void TextDecoder::output(int x) {
  if (held_ == HELD_SPACE) {
    int decided = ' ';
    if (has(OPTION_EOL_CODING)) {
      if (eolModelFresh_) {
        eolModelFresh_ = false;
        lineEnds_->resetModel();
      }
      int64_t length = outputCount_ - lineStart_;
      decided = lineEnds_->decideDecode(previousCharacter_, x, length > 1000 ? 1000 : static_cast<int>(length));
      if (lineEnds_->exhausted()) vykState.streamCorrupted = true;
      if (decided == '\n') {
        if (lineEndStyle_ == LineEndCoder::STYLE_UNDECIDED) {
          lineEndStyle_ = lineEnds_->decodeStyle();
          if (lineEnds_->exhausted()) vykState.streamCorrupted = true;
        }
        if (lineEndStyle_ == LineEndCoder::STYLE_CRLF) writeLineStart('\r');
        lineStart_ = outputCount_;
      }
    }
    writeLineStart(decided);
    held_ = HELD_NONE;
    if (x == ' ') {
      held_ = HELD_SPACE;
      previousCharacter_ = decided;
      return;
    }
  } else if (held_ == HELD_CANCELLED) {
    held_ = HELD_NONE;
  }
  if (x == ' ') {
    held_ = HELD_SPACE;
    return;
  }
  if (x == '\n') lineStart_ = outputCount_;
  previousCharacter_ = x;
  if (x == END) return;
  writeLineStart(x);
}

// Undoes the encoder's line-start rule: after an LF a space is dropped and any other byte gets
// back the space in front of it. Either way it counts as one character.
void TextDecoder::writeLineStart(int x) {
  if (has(OPTION_LINE_START_SPACE) && previousOutput_ == '\n') {
    if (x != ' ') {
      chunk_.push_back(' ');
      chunk_.push_back(static_cast<uint8_t>(x));
    }
  } else {
    chunk_.push_back(static_cast<uint8_t>(x));
  }
  ++outputCount_;
  previousOutput_ = x;
}

}  // namespace kavri
