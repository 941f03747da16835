/*
 * Checks the coder that moves the choice between a space and a line end out of the text into a
 * range-coded side stream. The neighbouring bytes and the line length select a context, whose two
 * counts split the range. Encoder and decoder adapt these counts as they go, so both must make the
 * same calls in the same order, the style included. The encoder's output is read after flush, and
 * a decoder needs startDecoder before its first decision.
 */
#include "text/line_end_coder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace kavri {
namespace {

// The number is 5 * p + 2 + 80 * (min(length, 80) / 5) + 85, where p is (prev - 'a') / 2 for
// letters, 13 for a comma and 14 for a full stop or apostrophe. For 'z' at length 79 that is 60 +
// 2 + 1200 + 85 = 1347. A context that does not qualify gives -1, as does a next of -1.
TEST(LineEndCoderTest, ContextNumbers) {
  struct Case {
    int prev, next, lineLength, number;
  };
  const Case cases[] = {
      {'a', 'a', 0, 87},        // the lowest number
      {'b', 'z', 4, 87},        // prev pairs up, line lengths in steps of 5
      {'c', 'a', 5, 5 + 2 + 80 + 85},
      {'z', 'q', 79, 5 * 12 + 2 + 80 * 15 + 85},
      {'}', 'a', 80, -1},       // '}' itself is not a qualifying previous byte
      {'.', 'a', 80, 5 * 14 + 2 + 80 * 16 + 85},
      {'\'', 'a', 1000, 1437},  // the highest number: line lengths saturate at 80
      {',', 'm', 10, 5 * 13 + 2 + 160 + 85},
      {'A', 'a', 10, -1},
      {'a', 'A', 10, -1},
      {'a', '1', 10, -1},
      {';', 'a', 10, -1},
      {'a', -1, 10, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineEndCoder::contextNumber(c.prev, c.next, c.lineLength), c.number)
        << char(c.prev) << " " << c.next << " " << c.lineLength;
}

TEST(LineEndCoderTest, NonQualifyingContextCodesNothing) {
  auto coder = std::make_unique<LineEndCoder>();
  // decideEncode returns the byte to leave in the text: the original one when the context does not
  // qualify, a space once the choice has been coded.
  EXPECT_EQ(coder->decideEncode('a', '\n', 'A', 40), '\n');
  EXPECT_EQ(coder->decideEncode('1', ' ', 'a', 40), ' ');
  EXPECT_FALSE(coder->hasCoded());
  EXPECT_EQ(coder->decideEncode('a', '\n', 'b', 40), ' ');
  EXPECT_EQ(coder->codedDecisions(), 1);
}

// A single decision from fresh counts of 1 and 1 splits the range in halves, as the style bit
// does; the first output byte is always the initial cache byte 0.
TEST(LineEndCoderTest, ExactBytesOfOneBinaryChoice) {
  struct Case {
    bool style, secondHalf;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {false, false, {0, 0, 0, 0, 0}},
      {false, true, {0, 0x7F, 0xFF, 0xFF, 0xFF}},
      {true, false, {0, 0, 0, 0, 0}},
      {true, true, {0, 0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    auto encoder = std::make_unique<LineEndCoder>();
    if (c.style)
      encoder->encodeStyle(c.secondHalf ? LineEndCoder::STYLE_LF : LineEndCoder::STYLE_CRLF);
    else
      encoder->decideEncode('a', c.secondHalf ? '\n' : ' ', 'b', 10);
    // The first half leaves low at 0 and the second moves it to 0x7FFFFFFF; flush writes those
    // four bytes after the leading 0.
    EXPECT_TRUE(encoder->hasCoded());
    encoder->flush();
    EXPECT_EQ(encoder->output(), c.bytes);

    auto decoder = std::make_unique<LineEndCoder>();
    decoder->startDecoder(c.bytes.data(), static_cast<int>(c.bytes.size()));
    if (c.style)
      EXPECT_EQ(decoder->decodeStyle(), c.secondHalf ? LineEndCoder::STYLE_LF : LineEndCoder::STYLE_CRLF);
    else
      EXPECT_EQ(decoder->decideDecode('a', 'b', 10), c.secondHalf ? '\n' : ' ');
    // Five bytes are enough to start the decoder and read one choice.
    EXPECT_FALSE(decoder->exhausted());
  }
}

TEST(LineEndCoderTest, CountsGrowByFourAndHalveAboveLimit) {
  auto coder = std::make_unique<LineEndCoder>();
  int number = LineEndCoder::contextNumber('a', 'b', 10);
  // After 8191 spaces the counts are 32765 and 1. Their sum, 32766, is still within the limit, so
  // nothing has been halved yet.
  for (int k = 1; k <= 8191; ++k) coder->decideEncode('a', ' ', 'b', 10);
  EXPECT_EQ(coder->spaceCount(number), 1u + 4 * 8191);
  EXPECT_EQ(coder->eolCount(number), 1u);
  coder->decideEncode('a', ' ', 'b', 10);  // s = 32769, s + e = 32770 > 32767
  // Halving turns 32769 into 16385 and keeps the other count at 1. A count of 0 would leave its
  // outcome no part of the range, and it could not be coded.
  EXPECT_EQ(coder->spaceCount(number), 16385u);
  EXPECT_EQ(coder->eolCount(number), 1u);
  coder->decideEncode('a', '\n', 'b', 10);
  EXPECT_EQ(coder->eolCount(number), 5u);
  coder->resetModel();
  EXPECT_EQ(coder->spaceCount(number), 1u);
  EXPECT_EQ(coder->eolCount(number), 1u);
}

// Long skewed runs drive low through the 0xFF pending bytes and carries.
TEST(LineEndCoderTest, RandomDecisionsRoundTrip) {
  // The fixed seed repeats the same decisions on every run, so a failure can be reproduced from
  // the trial and position printed.
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    struct Decision {
      int prev, next, length;
      bool lineEnd;
    };
    std::vector<Decision> decisions;
    // A bias drawn per trial varies the mix from almost no line ends to almost nothing else.
    int bias = static_cast<int>(random() % 100);
    // Both neighbours are lower-case letters, so every decision qualifies; that is why the encoder
    // is expected to return a space each time. Lengths up to 99 also reach the saturated contexts.
    for (int i = 0; i < 3000; ++i)
      decisions.push_back({static_cast<int>('a' + random() % 26), static_cast<int>('a' + random() % 26),
                           static_cast<int>(random() % 100), static_cast<int>(random() % 100) < bias});
    int style = 1 + static_cast<int>(random() % 2);
    auto encoder = std::make_unique<LineEndCoder>();
    for (size_t i = 0; i < decisions.size(); ++i) {
      // The style shares the range coder with the decisions, so the decoder has to read it at this
      // same position; anywhere else, what follows would decode wrongly.
      if (i == 10) encoder->encodeStyle(style);
      const Decision& d = decisions[i];
      EXPECT_EQ(encoder->decideEncode(d.prev, d.lineEnd ? '\n' : ' ', d.next, d.length), ' ');
    }
    encoder->flush();
    const std::vector<uint8_t>& bytes = encoder->output();
    auto decoder = std::make_unique<LineEndCoder>();
    decoder->startDecoder(bytes.data(), static_cast<int>(bytes.size()));
    for (size_t i = 0; i < decisions.size(); ++i) {
      if (i == 10) {
        ASSERT_EQ(decoder->decodeStyle(), style);
      }
      const Decision& d = decisions[i];
      ASSERT_EQ(decoder->decideDecode(d.prev, d.next, d.length), d.lineEnd ? '\n' : ' ') << trial << " " << i;
    }
    EXPECT_FALSE(decoder->exhausted());
  }
}

// Three bytes are too few even to start the decoder, so it is exhausted before any decision is
// asked for.
TEST(LineEndCoderTest, ReadingPastTheSideStreamIsReported) {
  std::vector<uint8_t> bytes = {0, 0, 0};
  auto decoder = std::make_unique<LineEndCoder>();
  // Capturing has to begin before startDecoder, because the message is printed during that call.
  testing::internal::CaptureStdout();
  decoder->startDecoder(bytes.data(), 3);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(decoder->exhausted());
  EXPECT_EQ(printed, "File is corrupted! (RangeCoder)\n");
}

}  // namespace
}  // namespace kavri
