/*
 * Picks a filter for a file by extension or text analysis, then codes the file as a type byte
 * followed by its stream. A filtered stream is first staged in a temporary file and decoded again
 * against the input; a mismatch makes the file go out unfiltered instead. Nothing reaches the
 * coder before that check has ended, so falling back needs no undoing. The filter's tmp pointer
 * decides whether decoding reads the staged stream or the coder.
 */
#include "filter/filter_selection.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "common/ascii.h"
#include "common/crc32.h"
#include "common/progress.h"
#include "filter/dictionary_filter.h"
#include "filter/x86_filter.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/run_end.h"
#include "platform/temporary_file.h"
#include "platform/unlocked_io.h"
#include "text/dictionary_sample.h"
#include "text/text_analysis.h"
#include "text/transformed_stream.h"
#include "text/vyk_state.h"
#include "platform/interrupt.h"

namespace kavri {

namespace {

// Compares ignoring the case of ASCII letters only, whatever the locale.
bool equalsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (toAsciiLower(static_cast<unsigned char>(*a)) != toAsciiLower(static_cast<unsigned char>(*b))) return false;
  }
  // Equal only if both strings ended together: ".ex" against ".exe" stops at 0 and 'e' and fails.
  return *a == *b;
}

bool hasExtension(const char* name, const char* const* extensions) {
  // The last dot counts, and the extension includes it: "a.tar.exe" gives ".exe".
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (; *extensions; ++extensions)
    if (equalsIgnoringAsciiCase(dot, *extensions)) return true;
  return false;
}

// Codes n bytes of a stream with progress, adding each to crc when given; false when the
// stream ended early.
bool codeBytes(FILE* in, int n, PayloadCoder& coder, Crc32* crc) {
  bool complete = true;
  for (int i = 0; i < n; ++i) {
    showProgress(i);
    int c = getcUnlocked(in);
    if (c == EOF) complete = false;
    // A byte missing at the end is coded as 255 (EOF is -1), so the stream keeps its n bytes; the
    // CRC takes the same 255 and matches what a decoder restores.
    coder.encodeByte(c & 255);
    if (crc) crc->add(static_cast<uint8_t>(c));
  }
  return complete;
}

bool codeUnfiltered(FILE* input, int n, PayloadCoder& coder, Crc32& crc) {
  encodeTypeByte(FILTER_COPY, coder);
  return codeBytes(input, n, coder, &crc);
}

const char* typeWord(int type) {
  switch (type) {
    case FILTER_X86: return "x86";
    case FILTER_TEXT: return "text";
    default: return "binary+text";
  }
}

}  // namespace

int textFilterType(const char* name) {
  FILE* file = std::fopen(name, "rb");
  if (!file) return FILTER_COPY;
  // The mode and options live in the shared vykState, so they are set before the dictionary search
  // and the analysis run.
  vykState.transformMode = TRANSFORM_MODE_3;
  vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
  discoverDictionaries();
  TransformOptions options = analyzeText(file);
  releaseDictionarySample();
  std::fclose(file);
  if (options == 0) return FILTER_COPY;
  return (options & OPTION_PURE_TEXT) ? FILTER_TEXT : FILTER_BINARY_TEXT;
}

int chooseFilterType(const char* name) {
  static const char* const executable[] = {".exe", ".dll", ".obj", ".ocx", ".drv", nullptr};
  static const char* const database[] = {".dbf", nullptr};
  // A known extension decides without opening the file; only other names, including those without
  // a dot, pay for the analysis.
  if (hasExtension(name, executable)) return FILTER_X86;
  if (hasExtension(name, database)) return FILTER_COPY;
  return textFilterType(name);
}

std::unique_ptr<Filter> makeFilter(int type, PayloadCoder& coder) {
  switch (type) {
    case FILTER_X86: return std::make_unique<X86Filter>(coder);
    case FILTER_TEXT:
    case FILTER_BINARY_TEXT: return std::make_unique<DictionaryFilter>(coder);
    default: return std::make_unique<CopyFilter>(coder);
  }
}

void encodeTypeByte(int type, PayloadCoder& coder) {
  // A decoder does not know the type until it has read this byte, so both sides must predict it
  // under the same fixed type, or their models would part.
  coder.predictor().setFilterType(FILTER_COPY);
  coder.encodeByte(type);
  coder.predictor().setFilterType(type);
}

int decodeTypeByte(PayloadCoder& coder) {
  coder.predictor().setFilterType(FILTER_COPY);
  int type = coder.decodeByte();
  coder.predictor().setFilterType(type);
  return type;
}

bool compressFile(Filter& filter, int type, FILE* input, int n, PayloadCoder& coder, uint32_t* restoredCrc) {
  Crc32 crc;
  if (type == FILTER_COPY) {
    bool complete = codeUnfiltered(input, n, coder, crc);
    *restoredCrc = crc.value();
    return complete;
  }

  TemporaryFile staging("kavri-tmp-");
  if (!staging.stream()) failWithSystemError(scratchDirectory() + "kavri-tmp-XXXXXX", "cannot create");
  filter.tmp = staging.stream();
  filter.decodedSize = n;
  filter.encode(input, n);
  // The flush brings write errors to light before the stream is measured and read back.
  if (std::fflush(staging.stream()) != 0 || std::ferror(staging.stream()))
    failWithSystemError(staging.path(), "cannot write");  // the exit removes it
  long long size = streamPosition(staging.stream());
  std::rewind(staging.stream());
  // encode() has moved through the input, and the check below compares it from the first byte.
  std::rewind(input);

  // A stream longer than a signed 32-bit count could not be read back by its decoder.
  bool passed = size <= INT32_MAX &&
                !((type == FILTER_TEXT || type == FILTER_BINARY_TEXT) && size > maxTextStreamLength(n));
  if (!passed) std::printf("filter %d output too large, skipping\n", type);
  for (int i = 0; passed && i < n; ++i) {
    stopIfInterrupted();
    int b = getcUnlocked(input);
    int d = filter.decode();
    // Summing the input is enough: the sum is kept only if every decoded byte equalled it.
    crc.add(static_cast<uint8_t>(b));
    if (b != d) {
      std::printf("filter %d failed at %d: %d -> %d, skipping\n", type, i, b, d);
      passed = false;
      break;
    }
  }
  // Matching output is not sufficient: the decoder must also have read exactly the staged bytes.
  // If it took 90 of 100 while extracting, the next read from the coder would start 10 bytes
  // early.
  if (passed && filter.consumed != size) {
    // An empty file has nothing to transform; storing it as it is needs no explanation.
    if (n > 0) std::printf("filter %d reads %d/%d bytes, skipping\n", type, filter.consumed, static_cast<int>(size));
    passed = false;
  }

  bool complete;
  if (!passed) {
    std::rewind(input);
    // The check may already have added bytes to the sum, and codeUnfiltered adds all n again.
    crc = Crc32();
    complete = codeUnfiltered(input, n, coder, crc);
  } else {
    // The check left the staged stream at its end.
    std::rewind(staging.stream());
    std::printf("-> %d (%s) ", static_cast<int>(size), typeWord(type));
    encodeTypeByte(type, coder);
    // No CRC is passed, because these are transformed bytes and the sum describes the restored
    // file.
    codeBytes(staging.stream(), static_cast<int>(size), coder, nullptr);
    // The check read all n bytes back; a file that shrank would have failed it.
    complete = true;
  }
  // staging ends with this function, so the filter must not keep its stream.
  filter.tmp = nullptr;
  *restoredCrc = crc.value();
  return complete;
}

}  // namespace kavri
