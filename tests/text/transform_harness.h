#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "coder/payload_coder.h"
#include "filter/dictionary_filter.h"
#include "text/text_analysis.h"
#include "text/dictionary_sample.h"
#include "text/text_encoder.h"
#include "text/vyk_state.h"
#include "text_test_support.h"

namespace kavri::testing_support {

// One file through the text transform as the round-trip check runs it: encode into a temporary
// file, rewind, decode n bytes with the same filter, and read consumed.
struct Transformed {
  std::string stream;
  std::string restored;  // n decode() results; a -1 shows up as byte 0xFF followed by '!'
  int consumed = 0;
  std::string printed;   // what the transform wrote to standard output

  bool roundTrips(const std::string& text) const {
    return restored == text && consumed == static_cast<int>(stream.size());
  }
  uint32_t field(size_t at) const {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(stream[at + i]);
    return v;
  }
  int headerLength() const {
    int length = 6;
    if (stream[4] & 0x40) length += 3 + static_cast<uint8_t>(stream[7]) + static_cast<uint8_t>(stream[8 + static_cast<uint8_t>(stream[7])]);
    return length;
  }
  uint32_t sideLength() const { return field(stream.size() - 4); }
  std::string side() const { return stream.substr(stream.size() - 4 - sideLength(), sideLength()); }
  std::string body() const {
    size_t h = static_cast<size_t>(headerLength());
    return stream.substr(h, stream.size() - h - sideLength() - 4);
  }
};

// A coder for the filter's constructor; a filter that reads tmp never touches it.
class UnusedCoder {
 public:
  UnusedCoder() : archive_(std::tmpfile()), coder_(CoderMode::Encode, archive_, predictor_) {}
  ~UnusedCoder() { std::fclose(archive_); }
  PayloadCoder& coder() { return coder_; }

 private:
  FILE* archive_;
  BitPredictor predictor_;
  PayloadCoder coder_;
};

// plan null: the filter plans the transform itself (discovery and analysis).
inline Transformed transform(const ScratchDirectory& scratch, const std::string& text, const TransformPlan* plan = nullptr) {
  Transformed result;
  std::string inputPath = scratch.write("input.txt", text);
  FILE* input = std::fopen(inputPath.c_str(), "rb");
  FILE* tmp = std::tmpfile();
  UnusedCoder unused;
  ::testing::internal::CaptureStdout();
  {
    DictionaryFilter filter(unused.coder());
    filter.tmp = tmp;
    int n = static_cast<int>(text.size());
    if (plan) {
      if (plan->options & OPTION_USE_DICTIONARY) {
        // The pair is chosen from the byte counts of an analysis.
        vykState.transformOptions = MODE3_TRANSFORM_OPTIONS;
        discoverDictionaries();
        analyzeText(input);
        releaseDictionarySample();
      }
      auto encoder = std::make_unique<TextEncoder>();
      encoder->encode(input, n, tmp, *plan);
    } else {
      filter.encode(input, n);
    }
    std::fflush(tmp);
    long size = std::ftell(tmp);
    std::rewind(tmp);
    result.stream.resize(static_cast<size_t>(size));
    if (size > 0) {
      EXPECT_EQ(std::fread(result.stream.data(), 1, result.stream.size(), tmp), result.stream.size());
    }
    std::rewind(tmp);
    for (int i = 0; i < n; ++i) {
      int d = filter.decode();
      if (d < 0) {
        result.restored += "\xFF!";
        break;
      }
      result.restored.push_back(static_cast<char>(d));
    }
    result.consumed = filter.consumed;
  }
  result.printed = ::testing::internal::GetCapturedStdout();
  std::fclose(tmp);
  std::fclose(input);
  return result;
}

// Visible form of a byte string for failure messages.
inline std::string visible(const std::string& bytes) {
  std::string out;
  char buffer[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  return out;
}

}  // namespace kavri::testing_support
