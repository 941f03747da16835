#include "coder/arithmetic_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kavri {
namespace {

// Replays a fixed list of probabilities, one per bit.
struct ScriptedPredictor {
  std::vector<int> probabilities;
  size_t next = 0;
  int p = 2048;
  void update(int) { p = next < probabilities.size() ? probabilities[next++] : 2048; }
};

std::vector<uint8_t> encode(const std::vector<int>& bits, const std::vector<int>& probabilities) {
  FILE* f = std::tmpfile();
  ScriptedPredictor predictor{probabilities};
  predictor.p = probabilities.empty() ? 2048 : probabilities[0];
  predictor.next = 1;
  ArithmeticCoder<ScriptedPredictor> coder(CoderMode::Encode, f, predictor);
  for (int bit : bits) coder.codeBit(bit);
  coder.flush();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  return bytes;
}

std::vector<int> decode(const std::vector<uint8_t>& bytes, const std::vector<int>& probabilities, size_t count) {
  FILE* f = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  ScriptedPredictor predictor{probabilities};
  predictor.p = probabilities.empty() ? 2048 : probabilities[0];
  predictor.next = 1;
  ArithmeticCoder<ScriptedPredictor> coder(CoderMode::Decode, f, predictor);
  std::vector<int> bits;
  for (size_t i = 0; i < count; ++i) bits.push_back(coder.codeBit(0));
  std::fclose(f);
  return bits;
}

TEST(ArithmeticCoder, EmptyPayloadIsOneZeroByte) { EXPECT_EQ(encode({}, {}), std::vector<uint8_t>{0}); }

TEST(ArithmeticCoder, SplitFollowsTheProbability) {
  // The first bit splits the full interval: x1 = 0, x2 = 0xFFFFFFFF, so xmid = 0xFFFFF * q + (0xFFF * q >> 12).
  struct Case {
    int p;
    uint32_t xmid;
  } cases[] = {{0, 0xFFFFF * 1u + 0}, {1, 0xFFFFF * 2u + 1}, {2047, 0xFFFFF * 2048u + 2047},
               {2048, 0xFFFFF * 2048u + 2047}, {4095, 0xFFFFF * 4095u + 4094}};
  for (const Case& c : cases) {
    // A 1 keeps [0, xmid] and zeros after it run to its top; a 0 keeps [xmid + 1, 0xFFFFFFFF] and
    // ones after it run to its bottom. So the first byte out is the top byte of that end.
    std::vector<int> probs(33, 2048);
    probs[0] = c.p;
    std::vector<int> one(33, 0), zero(33, 1);
    one[0] = 1;
    zero[0] = 0;
    EXPECT_EQ(encode(one, probs)[0], c.xmid >> 24) << c.p;
    EXPECT_EQ(encode(zero, probs)[0], (c.xmid + 1) >> 24) << c.p;
    EXPECT_EQ(decode(encode(one, probs), probs, 33), one) << c.p;
    EXPECT_EQ(decode(encode(zero, probs), probs, 33), zero) << c.p;
  }
}

TEST(ArithmeticCoder, RandomBitsUnderRandomProbabilitiesRoundTrip) {
  std::mt19937 random(42);
  for (int trial = 0; trial < 20; ++trial) {
    size_t n = 1 + random() % 5000;
    std::vector<int> probs(n), bits(n);
    for (size_t i = 0; i < n; ++i) {
      // Extreme probabilities too, and bits that often contradict them.
      int kind = random() % 4;
      probs[i] = kind == 0 ? 0 : kind == 1 ? 4095 : static_cast<int>(random() % 4096);
      bits[i] = static_cast<int>(random() % 2);
    }
    EXPECT_EQ(decode(encode(bits, probs), probs, n), bits) << trial;
  }
}

TEST(ArithmeticCoder, NarrowIntervalAcrossAByteBoundaryStillCodes) {
  // Alternating certain-looking probabilities against the bits drives the interval down to a few units.
  std::vector<int> probs, bits;
  for (int i = 0; i < 400; ++i) {
    probs.push_back(i % 2 ? 4095 : 0);
    bits.push_back(i % 3 == 0);
  }
  EXPECT_EQ(decode(encode(bits, probs), probs, bits.size()), bits);
}

TEST(ArithmeticCoder, AnyPayloadDecodesWithoutError) {
  for (std::vector<uint8_t> payload : {std::vector<uint8_t>(64, 0xFF), std::vector<uint8_t>{0x5A}, std::vector<uint8_t>{}}) {
    std::vector<int> probs(1000, 2048);
    EXPECT_EQ(decode(payload, probs, 1000).size(), 1000u);
  }
}

}  // namespace
}  // namespace kavri
