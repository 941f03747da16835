#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "coder/payload_coder.h"
#include "common/memory_ledger.h"
#include "filter/filter_selection.h"
#include "model/probability_tables.h"

namespace kavri {
namespace {

// The type byte is coded as type 0 and sets the type of what follows, the same on both sides:
// a stream of mixed members decodes back, and each side's predictor ends on the last type.
TEST(TypeByte, EachSideCodesTheTypeAsType0AndThenTheStreamAsItsType) {
  buildTables();
  MemoryLedger::setMem(131072);  // x86Map takes part from here on, so the type changes the coding
  struct Member {
    int type;
    std::vector<int> bytes;
  };
  const std::vector<Member> members = {{FILTER_X86, {0xE8, 1, 2, 3, 4}}, {FILTER_COPY, {'a', 'b'}},
                                       {7, {0x0F, 0x85}}, {FILTER_X86, {0x66, 0x67}}};
  FILE* archive = std::tmpfile();
  ASSERT_NE(archive, nullptr);
  {
    BitPredictor predictor;
    PayloadCoder coder(CoderMode::Encode, archive, predictor);
    for (const Member& m : members) {
      encodeTypeByte(m.type, coder);
      EXPECT_EQ(predictor.state().filterType, m.type);
      for (int b : m.bytes) coder.encodeByte(b);
    }
    coder.flush();
  }
  std::rewind(archive);
  {
    BitPredictor predictor;
    PayloadCoder coder(CoderMode::Decode, archive, predictor);
    for (const Member& m : members) {
      EXPECT_EQ(decodeTypeByte(coder), m.type);
      EXPECT_EQ(predictor.state().filterType, m.type);
      for (int b : m.bytes) EXPECT_EQ(coder.decodeByte(), b);
    }
  }
  std::fclose(archive);
  MemoryLedger::setMem(65536);
}

}  // namespace
}  // namespace kavri
