#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/jpeg_test_support.h"

namespace kavri {
namespace {

using testing::JpegCall;
using testing::JpegModelHarness;
using JpegModelFuzzTest = testing::JpegTest;

const char* const kFixtureNames[] = {"gray_444.jpg",           "gray_restart.jpg",        "colour_444.jpg", "colour_420.jpg",
                                     "colour_420_restart.jpg", "flat_blocks_restart.jpg", "noise_444.jpg"};

// Whatever the bytes, the model answers 0 or 1, adds at most one input and only when it answers
// 1, keeps its answer for all eight bits of a byte, and its decoder stays inside its tables.
class InvariantChecker {
 public:
  void check(const JpegCall& c) {
    ++calls_;
    if (c.result != 0 && c.result != 1) fail(c, "result");
    if (c.inputs > c.result) fail(c, "inputs");
    if (c.bitIndex != 0 && c.position == byteStart_ && c.result != byteResult_) fail(c, "result changed within a byte");
    if (c.bitIndex == 0) byteStart_ = c.position, byteResult_ = c.result;
    if (c.mcuPos < 0 || c.mcuPos > 640) fail(c, "mcuPos");
    if (c.huffBits < 0 || c.huffBits > 33) fail(c, "huffBits");
    if (c.result) ++predicted_;
  }
  long predicted() const { return predicted_; }

 private:
  void fail(const JpegCall& c, const char* what) {
    if (++failures_ <= 5) ADD_FAILURE() << what << " at position " << c.position << " bit " << c.bitIndex << ": result " << c.result;
  }
  long calls_ = 0, predicted_ = 0;
  int failures_ = 0;
  int32_t byteStart_ = -1;
  int byteResult_ = 0;
};

void feedChecked(JpegModelHarness& harness, const std::string& bytes, InvariantChecker& checker) {
  for (char c : bytes) {
    for (int i = 7; i >= 0; --i) checker.check(harness.bit((static_cast<uint8_t>(c) >> i) & 1));
  }
}

std::string randomString(std::mt19937& random, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random() & 255);
  return s;
}

// A start of image, APP0, DHT, SOF0 and SOS segments that pass the length checks, with one field
// made hostile (or none), then random scan data with stuffed zeros and restart markers: this
// reaches the table building and the decoder with hostile tables and layouts.
std::string hostileImage(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  enum Twist { NONE, TABLE_ID, CODE_COUNT, SEGMENT_LENGTH, SAMPLING, FRAME_COMPONENTS, SCAN_TABLES, COMPONENT_ID, TWISTS };
  const int twist = pick(TWISTS);
  auto twisted = [&](int field, int sound) { return twist == field && pick(2) == 0 ? pick(256) : sound; };

  std::string s("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  const int dhtCount = 1 + pick(4);
  for (int t = 0; t < dhtCount; ++t) {
    std::string body;
    const int tables = 1 + pick(4);
    for (int k = 0; k < tables; ++k) {
      body += static_cast<char>(twisted(TABLE_ID, pick(2) << 4 | pick(4)));
      int sum = 0;
      for (int j = 0; j < 16; ++j) {
        const int count = twisted(CODE_COUNT, j < 2 ? pick(3) : pick(4));
        body += static_cast<char>(count);
        sum += count;
      }
      body += randomString(random, static_cast<size_t>(sum));
    }
    const int length = twisted(SEGMENT_LENGTH, static_cast<int>(body.size()) + 2);
    s += std::string("\xff\xc4", 2) + static_cast<char>(length >> 8) + static_cast<char>(length) + body;
  }
  const int components = 1 + pick(4);
  std::string sof("\xff\xc0", 2);
  sof += std::string{0, static_cast<char>(8 + 3 * components), 8};
  sof += randomString(random, 4);  // height and width
  sof += static_cast<char>(twisted(FRAME_COMPONENTS, components));
  for (int j = 0; j < components; ++j) {
    const int sound = j == 0 ? (1 + pick(2)) << 4 | (1 + pick(2)) : 0x11;
    sof += std::string{static_cast<char>(1 + j), static_cast<char>(twisted(SAMPLING, sound)), 0};
  }
  s += sof;
  s += std::string("\xff\xda", 2) + '\0' + static_cast<char>(2 * components + 6) + static_cast<char>(components);
  for (int i = 0; i < components; ++i) {
    s += static_cast<char>(twisted(COMPONENT_ID, 1 + i));
    s += static_cast<char>(twisted(SCAN_TABLES, pick(2) << 4 | pick(2)));
  }
  s += std::string("\x00\x3f\x00", 3);
  const int scanLength = 64 + pick(1500);
  for (int i = 0; i < scanLength; ++i) {
    const int r = pick(40);
    if (r == 0) {
      s += std::string("\xff\x00", 2);
    } else if (r == 1) {
      s += static_cast<char>(0xFF), s += static_cast<char>(0xD0 + pick(8));
    } else {
      s += static_cast<char>(pick(255));
    }
  }
  return s + std::string("\xff\xd9", 2);
}

// A fixture with a few bytes changed, a marker inserted, or cut short.
std::string mutatedFixture(std::mt19937& random, const std::string& jpeg) {
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  std::string s = jpeg;
  const size_t headerEnd = testing::jpegLayout(jpeg).scanData;
  const size_t edits = 1 + pick(6);
  for (size_t e = 0; e < edits; ++e) {
    const size_t at = pick(2) ? pick(headerEnd) : pick(s.size());
    switch (pick(4)) {
      case 0: s[at] = static_cast<char>(random()); break;
      case 1: s[at] = static_cast<char>(s[at] ^ (1 << pick(8))); break;
      case 2: s.insert(at, std::string{static_cast<char>(0xFF), static_cast<char>(random())}); break;
      default: s[at] = static_cast<char>(pick(2) ? 0xFF : 0x00); break;
    }
  }
  if (pick(5) == 0) s.resize(pick(s.size()));
  return s;
}

TEST_F(JpegModelFuzzTest, RandomAndMutatedImagesStayInsideTheTables) {
  std::mt19937 random(20261222);
  std::vector<std::string> fixtures;
  for (const char* name : kFixtureNames) fixtures.push_back(testing::jpegFixture(name));

  // One model for everything: tables, block layouts and decoder state left by one broken image
  // must be harmless for the next.
  JpegModelHarness harness;
  InvariantChecker checker;
  ::testing::internal::CaptureStdout();
  // Random bytes with starts of image sprinkled in.
  for (int round = 0; round < 8; ++round) {
    feedChecked(harness, randomString(random, 2000), checker);
    feedChecked(harness, std::string("\xff\xd8\xff\xe1", 4) + randomString(random, 2000), checker);
  }
  for (int round = 0; round < 600; ++round) feedChecked(harness, hostileImage(random), checker);
  for (int round = 0; round < 280; ++round) {
    const std::string& jpeg = fixtures[static_cast<size_t>(round) % fixtures.size()];
    feedChecked(harness, mutatedFixture(random, jpeg), checker);
    if (round % 10 == 0) feedChecked(harness, jpeg, checker);  // a sound image between broken ones
  }
  const std::string announcements = ::testing::internal::GetCapturedStdout();
  // The sound images and many of the broken ones were followed into their scans.
  EXPECT_GT(checker.predicted(), 100000);
  EXPECT_NE(announcements.find("JPEG "), std::string::npos);
}

}  // namespace
}  // namespace kavri
