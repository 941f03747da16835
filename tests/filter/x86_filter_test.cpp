/*
 * Checks that X86Filter turns the relative operands of E8 and E9 into absolute ones and back
 * without changing the data's length. Encoding yields an eight-byte header, holding the input size
 * and the limit for conversions, followed by the data. The fixture captures that stream through a
 * temporary file and hands it to a second filter, which returns one byte per decode() call. Tests
 * compare exact stream bytes where the conversion rule matters, and otherwise rely on the round
 * trip and the count of bytes consumed.
 */
#include "filter/x86_filter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace kavri {
namespace {

using Bytes = std::vector<uint8_t>;

// The caller owns the returned file and closes it. An empty vector may have a null data(), so
// nothing is written for it.
FILE* fileWith(const Bytes& bytes) {
  FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Rewinding first also makes it legal to read a stream that was just written. The int keeps a 0xFF
// byte, frequent in these operands, distinct from EOF.
Bytes contents(FILE* f) {
  std::rewind(f);
  Bytes bytes;
  for (int c; (c = std::getc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

// Both values are big-endian, unlike the little-endian operands: header(100, 39) is 00 00 00 64 00
// 00 00 27.
Bytes header(uint32_t n, uint32_t end) {
  Bytes h;
  for (uint32_t v : {n, end})
    for (int shift = 24; shift >= 0; shift -= 8) h.push_back(static_cast<uint8_t>(v >> shift));
  return h;
}

// Encodes and decodes through temporary files, as the round-trip check of a stored file does.
class X86FilterTest : public ::testing::Test {
 protected:
  X86FilterTest() : archive_(std::tmpfile()), coder_(CoderMode::Encode, archive_, predictor_) {}
  ~X86FilterTest() override { std::fclose(archive_); }

  Bytes encode(const Bytes& input) {
    X86Filter filter(coder_);
    FILE* in = fileWith(input);
    // The filter writes its output here, so this has to be set before encode() and read back
    // before the file is closed.
    filter.tmp = std::tmpfile();
    filter.encode(in, static_cast<int>(input.size()));
    Bytes stream = contents(filter.tmp);
    std::fclose(filter.tmp);
    std::fclose(in);
    return stream;
  }

  // Decodes `calls` bytes from stream; consumed reports how many stream bytes were pulled.
  Bytes decode(const Bytes& stream, size_t calls, int* consumed = nullptr) {
    // A fresh filter shares no state with the encoding one, so the size and limit can come only
    // from the stream.
    X86Filter filter(coder_);
    filter.tmp = fileWith(stream);
    Bytes out;
    for (size_t i = 0; i < calls; ++i) out.push_back(static_cast<uint8_t>(filter.decode()));
    if (consumed) *consumed = filter.consumed;
    std::fclose(filter.tmp);
    return out;
  }

  // An ASSERT failure here leaves only this helper; the calling test goes on. The consumed count
  // shows that decoding pulled the header and every data byte, and nothing beyond.
  void expectRoundTrip(const Bytes& input) {
    Bytes stream = encode(input);
    ASSERT_EQ(stream.size(), input.size() + 8);
    int consumed = 0;
    EXPECT_EQ(decode(stream, input.size(), &consumed), input);
    EXPECT_EQ(consumed, static_cast<int>(stream.size()));
  }

  // Members are constructed in this order, and coder_ is built from the other two, so it must stay
  // last.
  BitPredictor predictor_;
  FILE* archive_;
  PayloadCoder coder_;
};

// With no decode() call even the header stays unread, so expectRoundTrip, which wants all eight
// bytes consumed, would not hold for this input.
TEST_F(X86FilterTest, EmptyFileIsTheHeaderAloneAndPullsNothing) {
  Bytes stream = encode({});
  EXPECT_EQ(stream, header(0, 0));
  X86Filter filter(coder_);
  EXPECT_EQ(filter.consumed, 0);  // decode is never called for an empty file
}

// An opcode with its four operand bytes does not fit, so the data follows the header unchanged,
// with the limit equal to the size.
TEST_F(X86FilterTest, FilesShorterThanFiveBytesAreCopied) {
  const Bytes inputs[] = {{0xE8}, {0xE8, 0x00}, {0xE9, 0x00, 0x00}, {0xE8, 0x10, 0x00, 0x00}, {0x00, 0xE8, 0xFF, 0xFF}};
  for (const Bytes& input : inputs) {
    Bytes expected = header(static_cast<uint32_t>(input.size()), static_cast<uint32_t>(input.size()));
    expected.insert(expected.end(), input.begin(), input.end());
    EXPECT_EQ(encode(input), expected);
    expectRoundTrip(input);
  }
}

// Each case: bytes placed at offset `at` of a zero-filled file of `size` bytes, and the bytes
// expected there in the encoded stream.
struct PlacedCase {
  const char* name;
  int size;
  int at;
  Bytes original;
  Bytes encoded;
};

// An operand qualifies if its top byte is 00 or FF, it ends within the opcode's 65536-byte block,
// and e + 5 is below the limit, e being the opcode's offset. Encoding adds e + 5 and fills the top
// byte from bit 24 of the sum: at offset 8, 0x00FFFFFF + 13 = 0x0100000C, stored as 0C 00 00 FF.
// In the overlapping case the opcode at 1 first gets operand 6; the one at 0 then reads 0x6E8 and
// stores 0x6ED.
TEST_F(X86FilterTest, ConvertsExactlyTheQualifyingOperands) {
  const PlacedCase cases[] = {
      {"call forward", 64, 0, {0xE8, 0x10, 0x00, 0x00, 0x00}, {0xE8, 0x15, 0x00, 0x00, 0x00}},
      {"jump backward to offset 0", 300, 0x100, {0xE9, 0xFB, 0xFE, 0xFF, 0xFF}, {0xE9, 0x00, 0x00, 0x00, 0x00}},
      {"target below 0 keeps FF", 64, 4, {0xE8, 0xF0, 0xFF, 0xFF, 0xFF}, {0xE8, 0xF9, 0xFF, 0xFF, 0xFF}},
      {"bit 24 of the sum gives FF", 64, 8, {0xE8, 0xFF, 0xFF, 0xFF, 0x00}, {0xE8, 0x0C, 0x00, 0x00, 0xFF}},
      {"large operand left alone", 64, 0, {0xE8, 0x10, 0x00, 0x00, 0x01}, {0xE8, 0x10, 0x00, 0x00, 0x01}},
      {"other opcode left alone", 64, 0, {0xEB, 0x10, 0x00, 0x00, 0x00}, {0xEB, 0x10, 0x00, 0x00, 0x00}},
      {"operand ends the file", 10, 5, {0xE8, 0x01, 0x00, 0x00, 0x00}, {0xE8, 0x01, 0x00, 0x00, 0x00}},
      {"operand ends one byte early", 11, 5, {0xE8, 0x01, 0x00, 0x00, 0x00}, {0xE8, 0x0B, 0x00, 0x00, 0x00}},
      {"last byte in the block", 70000, 65531, {0xE8, 0x00, 0x00, 0x00, 0x00}, {0xE8, 0x00, 0x00, 0x01, 0x00}},
      {"operand crosses into the next block", 70000, 65532, {0xE8, 0x00, 0x00, 0x00, 0x00}, {0xE8, 0x00, 0x00, 0x00, 0x00}},
      {"opcode in the next block", 70000, 65536, {0xE8, 0x01, 0x00, 0x00, 0x00}, {0xE8, 0x06, 0x00, 0x01, 0x00}},
      // The later operand is converted first, then the earlier one reads it as converted.
      {"overlapping candidates", 64, 0, {0xE8, 0xE8, 0x00, 0x00, 0x00, 0x00, 0xFF}, {0xE8, 0xED, 0x06, 0x00, 0x00, 0x00, 0xFF}},
  };
  for (const PlacedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes input(static_cast<size_t>(c.size), 0);
    std::copy(c.original.begin(), c.original.end(), input.begin() + c.at);
    Bytes stream = encode(input);
    ASSERT_EQ(stream.size(), input.size() + 8);
    Bytes got(stream.begin() + 8 + c.at, stream.begin() + 8 + c.at + static_cast<long>(c.encoded.size()));
    EXPECT_EQ(got, c.encoded);
    // Nothing else changed: the zero bytes around never qualify.
    for (size_t i = 0; i < input.size(); ++i) {
      if (i < static_cast<size_t>(c.at) || i >= c.at + c.encoded.size()) {
        ASSERT_EQ(stream[8 + i], 0) << i;
      }
    }
    expectRoundTrip(input);
  }
}

TEST_F(X86FilterTest, EmbeddedJfifEndsTheConversions) {
  const Bytes jfif = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};
  const Bytes call = {0xE8, 0x00, 0x01, 0x00, 0x00};
  // The marker starts at 40, so the limit is 39: a call whose e + 5 is 38 converts, one at 39 not.
  struct Placement {
    int at;
    Bytes encoded;
  };
  for (const Placement& p : {Placement{33, {0xE8, 0x26, 0x01, 0x00, 0x00}}, Placement{34, call}}) {
    SCOPED_TRACE(p.at);
    // The filler is neither an opcode nor 00 or FF, so only the two placed calls are candidates.
    // At 33 the operand 0x100 becomes 0x100 + 38 = 0x126.
    Bytes input(100, 0x90);
    std::copy(call.begin(), call.end(), input.begin() + p.at);
    std::copy(jfif.begin(), jfif.end(), input.begin() + 40);
    std::copy(call.begin(), call.end(), input.begin() + 60);
    Bytes stream = encode(input);
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 8), header(100, 39));
    EXPECT_EQ(Bytes(stream.begin() + 8 + p.at, stream.begin() + 8 + p.at + 5), p.encoded);
    EXPECT_EQ(Bytes(stream.begin() + 8 + 60, stream.begin() + 8 + 65), call);
    expectRoundTrip(input);
  }

  // A file that starts with the marker gets the limit -1 and converts nothing.
  Bytes leading = jfif;
  leading.insert(leading.end(), call.begin(), call.end());
  // The padding keeps the call at offset 8 well clear of the file's end, so only the limit can
  // stop its conversion.
  leading.resize(32, 0);
  Bytes stream = encode(leading);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 8), header(32, 0xFFFFFFFFu));
  EXPECT_EQ(Bytes(stream.begin() + 8, stream.end()), leading);
  expectRoundTrip(leading);
}

TEST_F(X86FilterTest, RandomDataRoundTripsAcrossBlocks) {
  std::mt19937 random(7);
  // Biased towards opcodes and small operand tops so that many candidates overlap.
  const uint8_t common[] = {0xE8, 0xE9, 0x00, 0xFF};
  // Five bytes hold an instruction but e + 5 equals the limit; six is the smallest size that can
  // convert. The others lie around one block boundary or span four blocks.
  for (int size : {5, 6, 65535, 65536, 65537, 200000}) {
    Bytes input(static_cast<size_t>(size));
    for (uint8_t& b : input) b = random() % 3 ? common[random() % 4] : static_cast<uint8_t>(random());
    SCOPED_TRACE(size);
    expectRoundTrip(input);
  }
}

TEST_F(X86FilterTest, RealCodeRoundTripsWithItsCallsConverted) {
  std::ifstream file(KAVRI_SOURCE_DIR "/tests/filter/fixtures/x86_sample.bin", std::ios::binary);
  ASSERT_TRUE(file) << "fixture missing";
  // The extra parentheses keep this from being parsed as a function declaration.
  Bytes input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(input.size(), 1000u);
  Bytes stream = encode(input);
  int changed = 0;
  // This counts bytes, not calls: one conversion can alter up to four.
  for (size_t i = 0; i < input.size(); ++i) changed += stream[8 + i] != input[i];
  EXPECT_GT(changed, 40);  // the program holds dozens of calls
  expectRoundTrip(input);
}

// The header promises two bytes but three follow. Further calls return 0 without pulling the
// third, so consumed stops at 8 + 2 = 10.
TEST_F(X86FilterTest, DecodingPastADamagedSizeStaysInsideTheWindow) {
  Bytes stream = header(2, 2);
  stream.insert(stream.end(), {0x41, 0x42, 0x43});
  int consumed = 0;
  EXPECT_EQ(decode(stream, 4, &consumed), (Bytes{0x41, 0x42, 0x00, 0x00}));
  EXPECT_EQ(consumed, 10);
}

}  // namespace
}  // namespace kavri
