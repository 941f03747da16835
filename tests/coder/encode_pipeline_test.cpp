#include "coder/encode_pipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coder/payload_coder.h"
#include "common/filter_type.h"
#include "common/memory_ledger.h"
#include "model/general_context_model.h"
#include "model/probability_tables.h"
#include "model/state_table.h"
#include "support/image_builders.h"
#include "support/kavri_runner.h"

namespace kavri {
namespace {

// Text, instruction-like bytes under the x86 type, noise, an image and a photo: every map that
// defers its slots and every mixing path takes part, and the models carry on from one kind into
// the next.
struct Member {
  int type;
  std::string bytes;
};

std::vector<Member> members() {
  std::string text;
  const char* words[] = {"the ", "slot ", "mixer ", "of ", "context\n", "bucket, "};
  for (uint32_t i = 0; text.size() < 6000; ++i) text += words[(i * 7 + (i >> 3)) % 6];
  std::string code;
  for (uint32_t i = 0; code.size() < 4000; ++i) {
    const unsigned char piece[] = {0xE8, static_cast<unsigned char>(i * 37), 0x00, 0x00, 0x00, 0x8B, 0x45, 0xF8};
    code.append(reinterpret_cast<const char*>(piece), sizeof piece);
  }
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 3000; ++i) noise.push_back(static_cast<char>((x = x * 1103515245u + 12345u) >> 24));
  std::string bmp = testing::bmpHeader<std::string>(48, 32, testing::bmpStride(48) * 32);
  for (int i = 0; i < 48 * 32 * 3; ++i) bmp.push_back(static_cast<char>((i % 144) ^ (i / 144)));
  std::string jpeg = testing::readFile(std::string(KAVRI_SOURCE_DIR) + "/tests/model/fixtures/colour_420.jpg");
  return {{FILTER_COPY, text}, {FILTER_X86, code}, {FILTER_COPY, noise}, {FILTER_COPY, bmp},
          {FILTER_COPY, jpeg}, {FILTER_COPY, ""}, {FILTER_TEXT, text}};
}

// The payload of the members coded one after another, settling the coder after each as the
// driver does; with turns, on two threads.
std::string encode(const EncodeTurns* turns) {
  initLaggedRandom();  // the damped updates draw from a sequence that runs on for the process
  BitPredictor predictor;
  FILE* archive = std::tmpfile();
  EXPECT_NE(archive, nullptr);
  {
    PayloadCoder coder(CoderMode::Encode, archive, predictor);
    std::unique_ptr<EncodePipeline> pipeline;
    if (turns) {
      pipeline = std::make_unique<EncodePipeline>(predictor, archive, *turns);
      EXPECT_TRUE(pipeline->running());
      coder.codeElsewhere(pipeline.get());
    }
    for (const Member& m : members()) {
      predictor.setFilterType(m.type);
      for (unsigned char c : m.bytes) coder.encodeByte(c);
      coder.settle();
    }
    coder.flush();
  }
  std::string bytes(static_cast<size_t>(std::ftell(archive)), '\0');
  std::rewind(archive);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), archive), bytes.size());
  std::fclose(archive);
  return bytes;
}

TEST(EncodePipeline, CodesTheSameBytesAsOneThreadWhateverTheTurns) {
  buildTables();
  MemoryLedger::setMem(GeneralContextModel::kTextModelsMem);
  const std::string alone = encode(nullptr);
  // Turns of a few bytes switch between coding alone and with the worker many times, within
  // members and across them; the default ones keep to the worker's side after a first stretch.
  // A stall limit of 0 goes alone whenever the ring of bits fills.
  for (EncodeTurns turns : {EncodeTurns{7, 2}, EncodeTurns{41, 13}, EncodeTurns{}, EncodeTurns{5000, 100, {}}})
    EXPECT_TRUE(encode(&turns) == alone) << "period " << turns.periodBytes << " trial " << turns.trialBytes;
  MemoryLedger::setMem(65536);
}

}  // namespace
}  // namespace kavri
