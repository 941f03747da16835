#include "model/jpeg_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/jpeg_test_support.h"

namespace kavri {
namespace {

using testing::JpegCall;
using testing::jpegFixture;
using testing::jpegLayout;
using testing::JpegLayout;
using testing::JpegModelHarness;
using JpegParserTest = testing::JpegTest;

const std::string kLeading = "lead";                  // the image does not start the stream
const std::string kTrailing = "trailing bytes......";  // no 0xFF among them

struct FixtureCase {
  const char* name;
  int width, height;
  int mcuWidth, mcus;
};

const FixtureCase kFixtures[] = {
    {"gray_444.jpg", 40, 40, 5, 25},           {"gray_restart.jpg", 40, 40, 5, 25},
    {"colour_444.jpg", 52, 36, 7, 35},         {"colour_420.jpg", 52, 36, 4, 12},
    {"colour_420_restart.jpg", 80, 48, 5, 15}, {"flat_blocks_restart.jpg", 64, 16, 8, 16},
    {"noise_444.jpg", 32, 32, 4, 16},
};

// MCUs completed: the MCU position returns to 0 after having left it (a restart marker only
// ever comes between MCUs, where the position is already 0).
int completedMcus(const std::vector<JpegCall>& calls, size_t from = 0, size_t to = SIZE_MAX) {
  int count = 0;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, calls.size()); ++i) {
    if (calls[i - 1].mcuPos != 0 && calls[i].mcuPos == 0) ++count;
  }
  return count;
}

// The result and inputs of every call while an image at offset `start` is decoded to its end:
// nothing before the SOS header is in, one input per bit from then through the EOI marker, the
// flag without inputs for the byte after it, and nothing from the next byte on.
void expectDecodedThroughEoi(const std::vector<JpegCall>& calls, size_t start, const JpegLayout& layout, const char* what) {
  const int32_t scanFound = static_cast<int32_t>(start + layout.scanHeader + 5);
  const int32_t afterEoi = static_cast<int32_t>(start + layout.endOfImage + 2);
  int failures = 0;
  for (const JpegCall& c : calls) {
    int result = 0, inputs = 0;
    if (c.position >= scanFound && c.position < afterEoi) result = inputs = 1;
    if (c.position == afterEoi) result = 1;
    if (c.position >= scanFound && c.position < afterEoi && c.jpegMode != 2) ++failures;
    if ((c.result != result || c.inputs != inputs) && ++failures <= 3) {
      ADD_FAILURE() << what << " at position " << c.position << " bit " << c.bitIndex << ": result " << c.result
                    << " inputs " << c.inputs << ", expected " << result << " " << inputs;
    }
  }
  EXPECT_EQ(failures, 0) << what;
}

TEST_F(JpegParserTest, DecodesEveryMcuOfEachFixtureUpToItsEnd) {
  for (const FixtureCase& f : kFixtures) {
    const std::string jpeg = jpegFixture(f.name);
    const JpegLayout layout = jpegLayout(jpeg);
    JpegModelHarness harness;
    std::vector<JpegCall> calls;
    ::testing::internal::CaptureStdout();
    harness.feed(kLeading + jpeg + kTrailing, &calls);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "JPEG " + std::to_string(f.width) + "x" + std::to_string(f.height) + " ")
        << f.name;
    expectDecodedThroughEoi(calls, kLeading.size(), layout, f.name);
    EXPECT_EQ(harness.model().parser().mcuWidth(), f.mcuWidth) << f.name;
    EXPECT_EQ(completedMcus(calls), f.mcus) << f.name;
    EXPECT_EQ(harness.model().parser().jpegMode(), 0) << f.name;
  }
}

TEST_F(JpegParserTest, FlatBlocksGiveExactDcValuesAcrossRestarts) {
  // Quality 100 quantizes by 1, so each flat block's DC is 8 x (level - 128) and its AC are 0;
  // a restart every 3 blocks resets the DC predictor in the encoder, and must in the decoder.
  const int levels[8] = {128, 200, 40, 255, 0, 129, 127, 90};
  JpegModelHarness harness;
  ::testing::internal::CaptureStdout();
  harness.feed(kLeading + jpegFixture("flat_blocks_restart.jpg") + kTrailing);
  ::testing::internal::GetCapturedStdout();
  const JpegParser& d = harness.model().parser();
  ASSERT_EQ(d.coefPos(), 16u * 64);
  for (int block = 0; block < 16; ++block) {
    const int dc = 8 * (levels[(block % 8 + 3 * (block / 8)) % 8] - 128);
    const int32_t at = 64 * block - 16 * 64;
    EXPECT_EQ(d.coefHistoryAt(at), ((dc + 1023) >> 3) & 255) << "block " << block;
    for (int k = 1; k < 64; ++k) ASSERT_EQ(d.coefHistoryAt(at + k), 0) << "block " << block << " coefficient " << k;
  }
  EXPECT_EQ(d.dcValue(), 8 * (levels[(7 + 3) % 8] - 128));
}

TEST_F(JpegParserTest, RestartMarkerKeepsMcuColumn) {
  // 5 MCUs per row and a restart every 3 MCUs: the intervals start in columns 3, 1, 4 and 2.
  const std::string jpeg = jpegFixture("colour_420_restart.jpg");
  const JpegLayout layout = jpegLayout(jpeg);
  JpegModelHarness harness;
  std::vector<JpegCall> calls;
  ::testing::internal::CaptureStdout();
  harness.feed(jpeg, &calls);
  ::testing::internal::GetCapturedStdout();

  std::vector<int> columnsAtRestart;
  for (size_t i = layout.scanData; i + 1 < layout.endOfImage; ++i) {
    if (static_cast<uint8_t>(jpeg[i]) != 0xFF || (static_cast<uint8_t>(jpeg[i + 1]) & 0xF8) != 0xD0) continue;
    // The marker takes effect at the byte boundary after its second byte.
    for (const JpegCall& c : calls) {
      if (c.position == static_cast<int32_t>(i + 2) && c.bitIndex == 0) {
        EXPECT_EQ(c.mcuPos, 0);
        EXPECT_EQ(c.huffBits, 0);
        columnsAtRestart.push_back(c.mcuColumn);
      }
    }
  }
  EXPECT_EQ(columnsAtRestart, (std::vector<int>{3, 1, 4, 2}));
  EXPECT_EQ(completedMcus(calls), 15);
}

TEST_F(JpegParserTest, StuffedZeroAddsNoCodeBits) {
  int stuffedPairs = 0;
  for (const char* name : {"gray_444.jpg", "colour_420.jpg", "noise_444.jpg"}) {
    const std::string jpeg = jpegFixture(name);
    const JpegLayout layout = jpegLayout(jpeg);
    JpegModelHarness harness;
    std::vector<JpegCall> calls;
    ::testing::internal::CaptureStdout();
    harness.feed(jpeg, &calls);
    ::testing::internal::GetCapturedStdout();
    for (size_t i = layout.scanData; i + 1 < layout.endOfImage; ++i) {
      if (static_cast<uint8_t>(jpeg[i]) != 0xFF || jpeg[i + 1] != 0) continue;
      ++stuffedPairs;
      // Call index of (position, bitIndex): the call after bit k of byte j is number 8j + k.
      const size_t zero = i + 1;
      const JpegCall& afterFf = calls[8 * zero - 1];  // the 0xFF byte's last bit is decoded
      ASSERT_EQ(afterFf.position, static_cast<int32_t>(zero));
      ASSERT_EQ(afterFf.bitIndex, 0);
      for (size_t k = 0; k < 8; ++k) {
        const JpegCall& c = calls[8 * zero + k];
        EXPECT_EQ(c.huffBits, afterFf.huffBits) << name << " offset " << zero << " bit " << k;
        EXPECT_EQ(c.huffCode, afterFf.huffCode) << name << " offset " << zero << " bit " << k;
        EXPECT_EQ(c.result, 1);
      }
    }
  }
  EXPECT_GT(stuffedPairs, 0);
}

TEST_F(JpegParserTest, NextStartOfImageStartsOver) {
  const std::string first = jpegFixture("gray_444.jpg"), second = jpegFixture("colour_420_restart.jpg");
  const std::string stream = first + "between" + second + kTrailing;
  const size_t secondStart = first.size() + 7;
  JpegModelHarness harness;
  std::vector<JpegCall> calls;
  ::testing::internal::CaptureStdout();
  harness.feed(stream, &calls);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "JPEG 40x40 JPEG 80x48 ");
  EXPECT_EQ(completedMcus(calls, 0, 8 * secondStart), 25);
  EXPECT_EQ(completedMcus(calls, 8 * secondStart), 15);
  std::vector<JpegCall> secondCalls(calls.begin() + static_cast<std::ptrdiff_t>(8 * secondStart), calls.end());
  expectDecodedThroughEoi(secondCalls, secondStart, jpegLayout(second), "second image");
}

TEST_F(JpegParserTest, StartOfImageWithoutAppnIsNotRecognised) {
  const std::string jpeg = jpegFixture("gray_444.jpg");
  const JpegLayout layout = jpegLayout(jpeg);
  const size_t app0Length = static_cast<uint8_t>(jpeg[layout.app0 + 2]) * 256u + static_cast<uint8_t>(jpeg[layout.app0 + 3]);
  const std::string bare = jpeg.substr(0, 2) + jpeg.substr(layout.app0 + 2 + app0Length);
  ASSERT_EQ(bare.substr(0, 4), "\xff\xd8\xff\xdb");
  JpegModelHarness harness;
  std::vector<JpegCall> calls;
  ::testing::internal::CaptureStdout();
  harness.feed(bare + kTrailing, &calls);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  for (const JpegCall& c : calls) ASSERT_EQ(c.result + c.inputs + c.jpegMode, 0) << "position " << c.position;
  EXPECT_EQ(harness.model().coefficientModel(), nullptr);
}

TEST_F(JpegParserTest, BadScanHeaderStartsNoScan) {
  // Gray SOS: FF DA 00 08 01 <id> <tables> 00 3F 00; the length must be 2 x Ns + 6, Ns in 1..4.
  const std::string jpeg = jpegFixture("gray_444.jpg");
  const size_t sos = jpegLayout(jpeg).scanHeader;
  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> cases = {
      {"length one more", [&](std::string& j) { j[sos + 3] = 9; }},
      {"length one less", [&](std::string& j) { j[sos + 3] = 7; }},
      {"Ns 0 with length 6", [&](std::string& j) { j[sos + 3] = 6, j[sos + 4] = 0; }},
      {"Ns 5 with length 16", [&](std::string& j) { j[sos + 3] = 16, j[sos + 4] = 5; }},
      {"length high byte", [&](std::string& j) { j[sos + 2] = 1; }},
  };
  for (auto& [what, mutate] : cases) {
    std::string bad = jpeg;
    mutate(bad);
    JpegModelHarness harness;
    std::vector<JpegCall> calls;
    ::testing::internal::CaptureStdout();
    harness.feed(bad + kTrailing, &calls);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << what;
    int nonZero = 0;
    for (const JpegCall& c : calls) nonZero += c.result + c.inputs;
    EXPECT_EQ(nonZero, 0) << what;
    EXPECT_EQ(harness.model().parser().scanDataStart(), 0) << what;
  }
}

TEST_F(JpegParserTest, CommentSegmentsAreSkippedExactly) {
  // A comment that holds a whole SOS header must not start a scan (the DQT after it would then
  // end the image), and a comment right before SOF0 must not hide the frame header.
  const std::string jpeg = jpegFixture("colour_444.jpg");
  const JpegLayout layout = jpegLayout(jpeg);
  const std::string fakeScan("\xff\xfe\x00\x0e\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00", 16);
  const std::string comment("\xff\xfe\x00\x05xyz", 7);
  const size_t afterApp0 = layout.app0 + 2 + 16;
  std::string edited = jpeg.substr(0, afterApp0) + fakeScan + jpeg.substr(afterApp0, layout.frameHeader - afterApp0) +
                       comment + jpeg.substr(layout.frameHeader);
  JpegModelHarness harness;
  std::vector<JpegCall> calls;
  ::testing::internal::CaptureStdout();
  harness.feed(kLeading + edited + kTrailing, &calls);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "JPEG 52x36 ");
  expectDecodedThroughEoi(calls, kLeading.size(), jpegLayout(edited), "edited");
  EXPECT_EQ(completedMcus(calls), 35);
}

enum class Outcome { AbandonedAtTables, NoFrameHeader, Decoded };

struct HeaderCase {
  const char* what;
  std::function<void(std::string&, const JpegLayout&)> mutate;
  Outcome outcome;
  const char* announcement;
};

TEST_F(JpegParserTest, InconsistentHeadersAbandonAtTheTables) {
  // colour_420: SOF0 FF C0 00 11 08 <h> <w> 03 then {id, hv, tq} x 3, Y with hv 0x22;
  // SOS FF DA 00 0C 03 then {id, tables} x 3; DHT segments FF C4 <len> <tc/th> <16 counts> ...
  auto at = [](std::string& j, size_t i, int v) { j[i] = static_cast<char>(v); };
  const std::vector<HeaderCase> cases = {
      {"no DHT", [&](std::string& j, const JpegLayout& l) { for (size_t d : l.dhtSegments) at(j, d + 1, 0xC5); },
       Outcome::AbandonedAtTables, ""},
      {"table class 2", [&](std::string& j, const JpegLayout& l) { at(j, l.dhtSegments[1] + 4, 0x20); },
       Outcome::AbandonedAtTables, ""},
      {"table number 4", [&](std::string& j, const JpegLayout& l) { at(j, l.dhtSegments[0] + 4, 0x04); },
       Outcome::AbandonedAtTables, ""},
      {"DHT length off by one", [&](std::string& j, const JpegLayout& l) { at(j, l.dhtSegments[2] + 3, j[l.dhtSegments[2] + 3] + 1); },
       Outcome::AbandonedAtTables, ""},
      {"code counts beyond the segment", [&](std::string& j, const JpegLayout& l) { at(j, l.dhtSegments[3] + 5 + 15, 0xFF); },
       Outcome::AbandonedAtTables, ""},
      {"sampling 0x00", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 11, 0x00); },
       Outcome::AbandonedAtTables, ""},
      {"vertical sampling 0", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 11, 0x20); },
       Outcome::AbandonedAtTables, ""},
      {"horizontal sampling 11", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 11, 0xB1); },
       Outcome::AbandonedAtTables, ""},
      {"more than 10 blocks", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 11, 0x44); },
       Outcome::AbandonedAtTables, ""},
      {"DC table 4", [&](std::string& j, const JpegLayout& l) { at(j, l.scanHeader + 6, 0x40); },
       Outcome::AbandonedAtTables, ""},
      {"AC table 5", [&](std::string& j, const JpegLayout& l) { at(j, l.scanHeader + 8, 0x15); },
       Outcome::AbandonedAtTables, ""},
      {"5 frame components", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 9, 5); },
       Outcome::AbandonedAtTables, ""},
      {"no matching component", [&](std::string& j, const JpegLayout& l) {
         for (int i = 0; i < 3; ++i) at(j, l.scanHeader + 5 + 2 * i, 0x70 + i);
       }, Outcome::AbandonedAtTables, ""},
      {"no SOF0", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 1, 0xC1); }, Outcome::NoFrameHeader, ""},
      {"width 0", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 7, 0), at(j, l.frameHeader + 8, 0); },
       Outcome::Decoded, "JPEG 0x36 "},
      {"width 15", [&](std::string& j, const JpegLayout& l) { at(j, l.frameHeader + 7, 0), at(j, l.frameHeader + 8, 15); },
       Outcome::Decoded, "JPEG 15x36 "},
  };
  const std::string jpeg = jpegFixture("colour_420.jpg");
  const JpegLayout layout = jpegLayout(jpeg);
  ASSERT_EQ(layout.dhtSegments.size(), 4u);
  for (const HeaderCase& hc : cases) {
    std::string bad = jpeg;
    hc.mutate(bad, layout);
    JpegModelHarness harness;
    std::vector<JpegCall> calls;
    ::testing::internal::CaptureStdout();
    harness.feed(bad + kTrailing, &calls);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), hc.announcement) << hc.what;
    const int32_t scanData = static_cast<int32_t>(layout.scanData);
    if (hc.outcome == Outcome::Decoded) {
      expectDecodedThroughEoi(calls, 0, layout, hc.what);
      EXPECT_EQ(harness.model().parser().mcuWidth(), 1) << hc.what;
      continue;
    }
    for (const JpegCall& c : calls) {
      if (c.position < scanData) continue;
      // The tables are built at the second bit of the first scan byte; an abandon there keeps
      // the byte's flag without inputs to the end of the byte. Without a frame header the
      // coefficient model goes on predicting every other bit, with nothing decoded.
      const bool buildCall = c.position == scanData && c.bitIndex == 1;
      int result = 0, inputs = 0;
      if (hc.outcome == Outcome::AbandonedAtTables) {
        result = c.position == scanData ? 1 : 0;
        inputs = c.position == scanData && c.bitIndex == 0 ? 1 : 0;
      } else {
        result = c.position <= static_cast<int32_t>(layout.endOfImage + 2) ? 1 : 0;
        inputs = c.position <= static_cast<int32_t>(layout.endOfImage + 1) && !buildCall ? 1 : 0;
        EXPECT_EQ(c.huffBits, 0);
      }
      ASSERT_EQ(c.result, result) << hc.what << " position " << c.position << " bit " << c.bitIndex;
      ASSERT_EQ(c.inputs, inputs) << hc.what << " position " << c.position << " bit " << c.bitIndex;
    }
  }
}

}  // namespace
}  // namespace kavri
