/*
 * Feeds BitPredictor one bit at a time and checks the state it exposes, its probability p (0 to
 * 4095) and the models it builds on demand. Whole payloads are then measured by running a
 * predictor under PayloadCoder. RefinementChain is also driven alone, each learn following the
 * refine whose result it trains. Tables are built and MEM is set before any predictor is
 * constructed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "coder/payload_coder.h"
#include "common/memory_ledger.h"
#include "model/bit_predictor.h"
#include "model/general_context_model.h"
#include "model/predictor_state.h"
#include "model/probability_tables.h"
#include "model/refinement_chain.h"

namespace kavri {
namespace {

class BitPredictorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
  // MEM is shared by the whole process, so it is reset on both sides of a test: the x86Map cases
  // raise it to 131072, which would otherwise leak into later tests.
  void SetUp() override { MemoryLedger::setMem(65536); }
  void TearDown() override { MemoryLedger::setMem(65536); }

  // Size of the payload the coder writes for data, flush byte included.
  static long encodedSize(const std::string& data) {
    BitPredictor predictor;
    FILE* archive = std::tmpfile();
    EXPECT_NE(archive, nullptr);
    PayloadCoder coder(CoderMode::Encode, archive, predictor);
    for (unsigned char c : data) coder.encodeByte(c);
    // Flushing must precede ftell, which gives the payload size because the temporary file started
    // empty.
    coder.flush();
    long size = std::ftell(archive);
    std::fclose(archive);
    return size;
  }
};

TEST_F(BitPredictorTest, FirstBitsMoveTheByteState) {
  BitPredictor predictor;
  const PredictorState& state = predictor.state();
  EXPECT_EQ(state.historySize(), 65536u * 8);
  EXPECT_EQ(predictor.p, 2048);
  predictor.update(1);
  EXPECT_EQ(state.bitIndex, 1);
  EXPECT_EQ(state.position, 0);
  EXPECT_EQ(state.partialByte, 3);
  EXPECT_EQ(state.lastBit, 1);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(state.back(i), 0);
  EXPECT_GE(predictor.p, 0);
  EXPECT_LE(predictor.p, 4095);

  // 0xA5 is 10100101 and its top 1 was already fed above, so the loop starts at bit 6. partialByte
  // carries a leading 1 ahead of the bits seen: 1 became 3 after that first bit, and it returns to
  // 1 once the byte completes.
  const int byte = 0xA5;
  for (int i = 6; i >= 0; --i) predictor.update((byte >> i) & 1);
  EXPECT_EQ(state.position, 1);
  EXPECT_EQ(state.partialByte, 1);
  EXPECT_EQ(state.bitIndex, 0);
  EXPECT_EQ(state.back(1), byte);
  EXPECT_EQ(state.back(2), 0);
  EXPECT_EQ(state.lastFourBytes, uint32_t(byte));
}

// The general path mixes x86Map (booking it) only for x86 members from MEM 131072 on; the type
// set for the stream is the one the models see.
TEST_F(BitPredictorTest, X86MapRunsOnlyForX86MembersFromMem131072) {
  struct Case {
    int mem, filterType;
    bool expectX86Map;
  } cases[] = {{65536, FILTER_X86, false}, {131072, FILTER_COPY, false}, {131072, FILTER_TEXT, false},
               {131072, FILTER_X86, true}};
  for (const Case& c : cases) {
    MemoryLedger::setMem(c.mem);
    BitPredictor predictor;
    predictor.setFilterType(c.filterType);
    EXPECT_EQ(predictor.generalModel(), nullptr);
    for (int i = 0; i < 16; ++i) predictor.update(i & 1);
    EXPECT_EQ(predictor.state().filterType, c.filterType);
    ASSERT_NE(predictor.generalModel(), nullptr);
    EXPECT_EQ(predictor.generalModel()->hasX86Map(), c.expectX86Map) << c.mem << " type " << c.filterType;
  }
}

TEST_F(BitPredictorTest, MixingPathIsTheFirstThatApplies) {
  using Path = BitPredictor::MixingPath;
  // The rows straddle the match limit, 400 against 401, and overlap conditions to pin the
  // priority: with all three set LongMatch wins, and at 400 Jpeg still beats Image.
  struct Case {
    int jpeg, matchLength, rowLength;
    Path expected;
  } cases[] = {
      {0, 0, 0, Path::General},  {0, 400, 0, Path::General}, {0, 401, 0, Path::LongMatch},
      {1, 401, 9, Path::LongMatch}, {1, 400, 9, Path::Jpeg}, {0, 400, 9, Path::Image},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BitPredictor::choosePath(c.jpeg, c.matchLength, c.rowLength), c.expected)
        << c.jpeg << " " << c.matchLength << " " << c.rowLength;
}

TEST_F(BitPredictorTest, NewRefinementChainIsNearlyTheIdentity) {
  RefinementChain chain;
  const int cases[][2] = {{2047, 2047}, {0, 0}, {4095, 4094}};
  const int contexts[][4] = {{1, 0, 0, 0}, {255, 255, 255, 255}, {37, 'a', 'b', 'c'}};
  for (auto& c : cases)
    for (auto& cx : contexts) EXPECT_EQ(chain.refine(c[0], cx[0], cx[1], cx[2], cx[3]), c[1]) << c[0] << " at " << cx[0];
}

TEST_F(BitPredictorTest, RefinementChainLearnsTheBitsOfItsContext) {
  RefinementChain chain;
  int p = chain.refine(2047, 5, 1, 2, 3);
  // learn takes no context, so refine has to select the same one again before the next round.
  for (int i = 0; i < 200; ++i) {
    chain.learn(1);
    p = chain.refine(2047, 5, 1, 2, 3);
  }
  EXPECT_GT(p, 3000);
  EXPECT_LE(p, 4095);
  // Another context of every map is untouched.
  EXPECT_EQ(chain.refine(2047, 6, 9, 9, 9), 2047);
}

TEST_F(BitPredictorTest, RedundantDataShrinksAndRandomDataBarelyGrows) {
  std::string text;
  const char* words[] = {"context ", "mixing ", "of ", "bits ", "and ", "bytes ", "in ", "order\n"};
  // The index steps back through the eight words and shifts by one every eight, so the text
  // repeats after 64 words, or 336 bytes. The limit is about 3000 bytes for 60000.
  for (uint32_t i = 0; text.size() < 60000; ++i) text += words[(i * 7 + (i >> 3)) % 8];
  long textSize = encodedSize(text);
  EXPECT_LT(textSize, static_cast<long>(text.size() / 20)) << textSize;

  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    // The top byte is used because the low bits of this generator repeat after short periods.
    noise += static_cast<char>(x >> 24);
  }
  long noiseSize = encodedSize(noise);
  EXPECT_LT(noiseSize, static_cast<long>(noise.size() + noise.size() / 50)) << noiseSize;
}

}  // namespace
}  // namespace kavri
