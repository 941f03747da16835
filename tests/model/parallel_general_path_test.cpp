// The general path on several threads must code exactly what it codes on one: the same
// probabilities bit for bit, so the same archive bytes, whatever the thread count. The data mixes
// what stresses the hand-out of random words: long runs (states above 203 draw on most bits),
// x86 code (the x86 map joins the units), text, records and noise, at a small MEM where buckets
// collide and lookups clear slots other slots still point into.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/filter_type.h"
#include "common/memory_ledger.h"
#include "model/bit_predictor.h"
#include "model/hashed_context_map.h"
#include "model/map_scheduler.h"
#include "model/probability_tables.h"
#include "model/state_table.h"

namespace kavri {
namespace {

struct Segment {
  int filterType;
  std::string bytes;
};

std::vector<Segment> mixedData() {
  std::mt19937 random(11);
  std::vector<Segment> data;
  std::string runs;
  for (int i = 0; i < 4000; ++i) runs += static_cast<char>(i % 700 < 500 ? 'a' : 'a' + (i % 3));
  data.push_back({FILTER_COPY, runs});
  std::string text;
  const char* words[] = {"the ", "model ", "of ", "a ", "context ", "mixing\n", "archive, ", "bits. "};
  for (int i = 0; i < 2000; ++i) text += words[random() % 8];
  data.push_back({FILTER_TEXT, text});
  std::string code;
  for (int i = 0; i < 2000; ++i) {
    const unsigned char ops[] = {0x8B, 0x45, 0xE8, 0x0F, 0x66, 0x67, 0x89, 0xC3, 0xFF, 0x15};
    code += static_cast<char>(ops[random() % 10]);
    if (i % 5 == 0) code += std::string(4, static_cast<char>(random() % 4));
  }
  data.push_back({FILTER_X86, code});
  std::string records;
  for (int r = 0; r < 300; ++r) records += "item" + std::to_string(r % 37) + std::string(12, ' ') + static_cast<char>('A' + r % 26);
  data.push_back({FILTER_COPY, records});
  std::string noise;
  for (int i = 0; i < 2500; ++i) noise += static_cast<char>(random());
  data.push_back({FILTER_COPY, noise});
  data.push_back({FILTER_X86, code.substr(0, 3000)});
  data.push_back({FILTER_COPY, runs});
  return data;
}

// FNV-1a over every probability the predictor gives, from a fresh random sequence.
uint64_t probabilityDigest(int threads, const std::vector<Segment>& data, bool always = true) {
  setModelThreads(threads);
  setModelWorkersAlways(always);
  initLaggedRandom();
  BitPredictor predictor;
  uint64_t digest = 1469598103934665603ull;
  for (const Segment& segment : data) {
    predictor.setFilterType(segment.filterType);
    for (unsigned char c : segment.bytes) {
      for (int i = 7; i >= 0; --i) {
        predictor.update((c >> i) & 1);
        digest = (digest ^ static_cast<uint64_t>(predictor.p)) * 1099511628211ull;
      }
    }
  }
  setModelThreads(0);
  setModelWorkersAlways(false);
  return digest;
}

class ParallelGeneralPathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { buildTables(); }
  void TearDown() override {
    MemoryLedger::setMem(65536);
    setModelThreads(0);
    setModelWorkersAlways(false);
    initLaggedRandom();
  }
};

TEST_F(ParallelGeneralPathTest, EveryThreadCountCodesTheSameProbabilities) {
  const std::vector<Segment> data = mixedData();
  for (int mem : {131072, 262144}) {
    MemoryLedger::setMem(mem);
    const uint64_t oneThread = probabilityDigest(1, data);
    for (int threads = 2; threads <= MapScheduler::kMaxThreads; ++threads)
      EXPECT_EQ(probabilityDigest(threads, data), oneThread) << "MEM " << mem << ", " << threads << " threads";
    // As timing decides: a stretch on one thread, one with the workers, then the faster way.
    EXPECT_EQ(probabilityDigest(2, data, false), oneThread) << "MEM " << mem << ", switching";
  }
}

// drawsOfNextCall against the words a call really draws, in a table of two buckets where slots
// share state bytes and lookups clear slots that later slots still point into.
TEST_F(ParallelGeneralPathTest, PredictedDrawsAreTheDrawsACallTakes) {
  std::mt19937 random(5);
  std::vector<uint32_t> words(64);
  int predictedCalls = 0, unknownCalls = 0, drawingCalls = 0;
  for (int slots : {1, 7, 16}) {
    HashedContextMap map(2 * 64, slots);
    InputBuffer inputs;
    for (int call = 0; call < 20000; ++call) {
      if (call % 8 == 0)
        for (int i = 0; i < slots; ++i) map.setContext(i, random() % 4 ? 0x1234u * (i + 1) : random());
      // Mostly ones, so states climb past 203.
      int bit = random() % 16 != 0;
      int predicted = map.drawsOfNextCall(bit);
      for (uint32_t& w : words) w = random();
      RandomWords draw{words.data()};
      inputs.clear();
      map.mixInto(inputs, bit, draw);
      int drawn = static_cast<int>(draw.next - words.data());
      ASSERT_EQ(inputs.count(), 6 * slots);
      if (predicted < 0) {
        ++unknownCalls;
      } else {
        ++predictedCalls;
        ASSERT_EQ(predicted, drawn) << slots << " slots, call " << call;
      }
      drawingCalls += drawn > 0;
    }
  }
  EXPECT_GT(predictedCalls, 0);
  EXPECT_GT(unknownCalls, 0) << "the tiny table should leave some counts to the call";
  EXPECT_GT(drawingCalls, 1000) << "the data should make the maps draw often";
}

}  // namespace
}  // namespace kavri
