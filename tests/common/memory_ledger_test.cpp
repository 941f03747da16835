/*
 * Checks that booked bytes follow array lifetimes and that the peak outlasts a release, measuring
 * against an earlier reading because the ledger's totals are static.
 */
#include "common/memory_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "common/aligned_array.h"

namespace kavri {
namespace {

TEST(MemoryLedger, ArraysBookElementsPlus64AndReleaseThem) {
  int64_t before = MemoryLedger::booked();
  {
    AlignedArray<uint8_t> empty(0);
    EXPECT_EQ(MemoryLedger::booked() - before, 64);
  }
  EXPECT_EQ(MemoryLedger::booked(), before);
  int64_t peakBefore = MemoryLedger::peak();
  {
    AlignedArray<int16_t> table(4096);
    // 4096 elements of 2 bytes are 8192, plus 64 makes 8256.
    EXPECT_EQ(MemoryLedger::booked() - before, 8256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % 64, 0u);
    for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(table[i], 0);
  }
  EXPECT_EQ(MemoryLedger::booked(), before);
  EXPECT_GE(MemoryLedger::peak(), peakBefore);
  EXPECT_GE(MemoryLedger::peak(), before + 8256);
}

TEST(MemoryLedger, FiguresBeyond32BitsAreKept) {
  // 3 << 31 is 6442450944, too large even for an unsigned 32-bit figure.
  MemoryLedger::book(int64_t{3} << 31);
  EXPECT_GE(MemoryLedger::peak(), int64_t{3} << 31);
  MemoryLedger::release(int64_t{3} << 31);
}

}  // namespace
}  // namespace kavri
