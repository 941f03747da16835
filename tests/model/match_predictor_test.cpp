#include "model/match_predictor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/memory_ledger.h"
#include "model/predictor_state_stepper.h"
#include "model/probability_tables.h"
#include "model/weight_mixer.h"

namespace kavri {
namespace {


// What the model said on one call.
struct Call {
  int bitIndex;
  int reported;
  int inputs[2];
  int32_t verified;
};

// One byte's eight calls, the first made right after its first bit (bitIndex 1); the byte start
// step runs on the call after its last bit, which is the first call of the next byte's record.
using ByteCalls = std::vector<Call>;

class MatchPredictorTest : public testing::FreshStateTest {
 protected:

  // Codes the bytes and records, for every byte, the calls whose inputs predict its bits: the
  // one at its start (bitIndex 0) and the seven within it.
  std::vector<ByteCalls> code(MatchPredictor& model, const std::vector<uint8_t>& bytes) {
    std::vector<ByteCalls> calls(bytes.size() + 1);
    size_t byte = 0;
    auto record = [&] {
      Call c{state().bitIndex, 0, {0, 0}, 0};
      c.reported = model.update(c.inputs);
      c.verified = model.matchLength();
      if (c.bitIndex == 0) ++byte;
      calls[byte].push_back(c);
    };
    for (uint8_t b : bytes) codeByte(b, record);
    return calls;
  }

  // The inputs a valid match of length L gives for the bit that `predicted` holds at bitIndex.
  static void expectMatchInputs(const Call& c, int predicted, int length) {
    int sign = (predicted >> (7 - c.bitIndex)) & 1 ? 1 : -1;
    EXPECT_EQ(c.inputs[0], sign * 4 * scaledLog(length)) << "bit " << c.bitIndex;
    EXPECT_EQ(c.inputs[1], sign * 64 * std::min(length, 32)) << "bit " << c.bitIndex;
  }
  static void expectNoInputs(const Call& c) {
    EXPECT_EQ(c.inputs[0], 0) << "bit " << c.bitIndex;
    EXPECT_EQ(c.inputs[1], 0) << "bit " << c.bitIndex;
  }

  static std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
  }
};

TEST_F(MatchPredictorTest, BooksItsPositionTable) {
  int64_t before = MemoryLedger::booked();
  {
    MatchPredictor model(state());
    EXPECT_EQ(MemoryLedger::booked() - before, 4 * MemoryLedger::mem() + 64);
  }
  EXPECT_EQ(MemoryLedger::booked(), before);
}

TEST_F(MatchPredictorTest, AddsTwoInputsOnEveryCall) {
  MatchPredictor model(state());
  WeightMixer mixer(8, 1, 1, 0);
  for (int c : {97, 97, 98, 0, 255}) {
    codeByte(c, [&] {
      mixer.learn(state().lastBit);
      model.predict(mixer);
      EXPECT_EQ(mixer.inputCount(), 2);
    });
  }
}

TEST_F(MatchPredictorTest, LengthGrowsOverARunAndStopsAtTheCaps) {
  MatchPredictor model(state());
  const int runLength = 2300;
  std::vector<ByteCalls> calls = code(model, std::vector<uint8_t>(runLength, 'a'));
  // Byte k starts at position k. The oldest of six hashed bytes adds only the parity of its value
  // + 1, so with 'a' the hash settles after five: it is stored at position 5 and found at 6, where
  // the history agrees for the 5 bytes in front of the stored position.
  for (int k = 1; k < runLength; ++k) {
    SCOPED_TRACE(k);
    const ByteCalls& byte = calls[k];
    ASSERT_EQ(byte.size(), 8u);
    int reported = k < 6 ? 0 : std::min(k - 1, 2048);
    for (const Call& c : byte) {
      EXPECT_EQ(c.reported, reported);
      EXPECT_LE(c.verified, 2047);
      if (reported == 0)
        expectNoInputs(c);
      else
        expectMatchInputs(c, 'a', std::min(reported, 2047));
    }
  }
  // At the caps the inputs reach their largest values.
  EXPECT_EQ(std::abs(calls[runLength - 1][0].inputs[0]), 700);
  EXPECT_EQ(std::abs(calls[runLength - 1][0].inputs[1]), 2048);
}

TEST_F(MatchPredictorTest, ContradictedBitDropsTheMatchForTheRestOfTheByte) {
  // A c A d A c A: the third A follows the second, which predicts 'd' where 'c' comes ('c' and 'd'
  // first differ in bit 5). The lookup after that 'c' finds the first A c and verifies more
  // than 2047 bytes.
  std::vector<uint8_t> a = randomBytes(2100, 3);
  std::vector<uint8_t> data;
  for (int ending : {'c', 'd', 'c'}) {
    data.insert(data.end(), a.begin(), a.end());
    data.push_back(static_cast<uint8_t>(ending));
  }
  data.insert(data.end(), a.begin(), a.begin() + 10);
  MatchPredictor model(state());
  std::vector<ByteCalls> calls = code(model, data);

  const size_t wrongByte = 3 * a.size() + 2;  // the last 'c'
  const ByteCalls& wrong = calls[wrongByte];
  int reported = wrong[0].reported;
  EXPECT_GT(reported, 1000);
  for (const Call& c : wrong) {
    SCOPED_TRACE(c.bitIndex);
    EXPECT_EQ(c.reported, reported);  // kept through the byte
    if (c.bitIndex <= 5)
      expectMatchInputs(c, 'd', std::min(reported, 2047));
    else
      expectNoInputs(c);
  }
  for (const Call& c : calls[wrongByte + 1]) {
    EXPECT_EQ(c.reported, 2047);
    expectMatchInputs(c, a[0], 2047);
  }
  EXPECT_EQ(calls[wrongByte + 1][0].verified, 2047);
  EXPECT_EQ(model.matchPointer() - 10, static_cast<int32_t>(a.size() + 1));  // the second A, entered after the first c
  for (const Call& c : calls[wrongByte + 2]) EXPECT_EQ(c.reported, 2048);
}

TEST_F(MatchPredictorTest, WrongLastBitSilencesTheNextByteWithoutALookup) {
  // R c R b: the second R predicts 'c' and only the last bit of 'b' differs.
  std::vector<uint8_t> r = randomBytes(100, 5);
  std::vector<uint8_t> data = r;
  data.push_back('c');
  data.insert(data.end(), r.begin(), r.end());
  data.push_back('b');
  data.insert(data.end(), {'x', 'y', 'z'});
  MatchPredictor model(state());
  std::vector<ByteCalls> calls = code(model, data);

  const size_t wrongByte = 2 * r.size() + 1;
  int reported = calls[wrongByte][0].reported;
  ASSERT_GT(reported, 0);
  for (const Call& c : calls[wrongByte]) expectMatchInputs(c, 'c', reported);
  // The next byte advances the match (no lookup), finds its last byte wrong and adds nothing.
  for (const Call& c : calls[wrongByte + 1]) {
    EXPECT_EQ(c.reported, reported + 1);
    EXPECT_EQ(c.verified, 0);
    expectNoInputs(c);
  }
  // The lookup at the following byte start finds no earlier R b x.
  for (const Call& c : calls[wrongByte + 2]) EXPECT_EQ(c.reported, 0);
}

TEST_F(MatchPredictorTest, LengthOneMatchGivesOnlyTheSecondInput) {
  // These two 6-byte contexts share their last byte and their hash but not the byte before it.
  const std::vector<uint8_t> first = {0x46, 0x5B, 0x7A, 0x7D, 0x58, 0x35};
  const std::vector<uint8_t> second = {0x74, 0x51, 0x45, 0x7E, 0x70, 0x35};
  std::vector<uint8_t> data(8, 0x20);
  data.insert(data.end(), first.begin(), first.end());
  data.push_back(0xC3);  // the byte the match will predict
  data.insert(data.end(), 8, 0x21);
  data.insert(data.end(), second.begin(), second.end());
  data.push_back(0xC3);
  MatchPredictor model(state());
  std::vector<ByteCalls> calls = code(model, data);
  for (const Call& c : calls[data.size() - 1]) {
    SCOPED_TRACE(c.bitIndex);
    EXPECT_EQ(c.reported, 1);
    EXPECT_EQ(c.inputs[0], 0);
    EXPECT_EQ(c.inputs[1], (0xC3 >> (7 - c.bitIndex)) & 1 ? 64 : -64);
  }
}

TEST_F(MatchPredictorTest, EntryAHistoryLengthBackStartsNoMatch) {
  // R, filler, R again 4096 bytes later: the second R finds the first one only if it is still in
  // the history. In a history of 2048 bytes the first R's place then holds the second R itself.
  std::vector<uint8_t> r = randomBytes(40, 9);
  std::vector<uint8_t> filler = randomBytes(4096 - r.size(), 11);
  std::vector<uint8_t> data = r;
  data.insert(data.end(), filler.begin(), filler.end());
  data.insert(data.end(), r.begin(), r.end());
  for (uint32_t historySize : {2048u, 8192u}) {
    SCOPED_TRACE(historySize);
    restart(historySize);
    MatchPredictor model(state());
    std::vector<ByteCalls> calls = code(model, data);
    EXPECT_EQ(calls[data.size() - 1][0].reported > 0, historySize == 8192u);
  }
}

}  // namespace
}  // namespace kavri
