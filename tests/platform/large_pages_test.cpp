/*
 * Checks that commitLargePages leaves a table's contents as they were and, on Linux systems that
 * can populate pages ahead, that the whole pages of an untouched mapping are in memory afterwards.
 */
#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kavri {
namespace {

// Memory from aligned_alloc must go back through free, not the delete that unique_ptr uses by
// default.
struct FreeAligned {
  void operator()(uint8_t* p) const { std::free(p); }
};

TEST(CommitLargePages, KeepsEveryByte) {
  // Page counts that split evenly and unevenly among the threads, and a tail past the last page.
  for (size_t pages : {1, 3, 5, 9}) {
    const size_t bytes = pages * kLargePage + 1000;
    // The size is rounded up to a multiple of the alignment, as aligned_alloc asks, while
    // commitLargePages gets the uneven byte count.
    std::unique_ptr<uint8_t, FreeAligned> table(
        static_cast<uint8_t*>(std::aligned_alloc(kLargePage, (bytes + kLargePage - 1) / kLargePage * kLargePage)));
    ASSERT_TRUE(table);
    // The step is just under 4096, so every 4 KB page gets a sample, at a shifting offset.
    // Neighbouring samples differ by 21 modulo 256 (1, then 236), which shows up swapped or zeroed
    // pages.
    for (size_t i = 0; i < bytes; i += 4093) table.get()[i] = static_cast<uint8_t>(i * 7 + 1);
    commitLargePages(table.get(), bytes);
    for (size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(table.get()[i], static_cast<uint8_t>(i * 7 + 1)) << pages << " " << i;
  }
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
TEST(CommitLargePages, LeavesEveryWholePageResident) {
  const size_t pages = 5;
  const size_t bytes = pages * kLargePage;
  // An untouched mapping with room to align it.
  void* mapping = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  // Rounds up to the next large page boundary; the mask needs kLargePage to be a power of two. The
  // extra page in the mapping keeps start + bytes inside it, and munmap needs the original address
  // and length.
  auto* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mapping) + kLargePage - 1) & ~(kLargePage - 1));
  if (madvise(start, kLargePage, MADV_POPULATE_WRITE) != 0) {
    munmap(mapping, bytes + kLargePage);
    GTEST_SKIP() << "the system cannot commit pages ahead";
  }
  commitLargePages(start, bytes);
  const size_t small = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(bytes / small);
  ASSERT_EQ(mincore(start, bytes, resident.data()), 0);
  size_t missing = 0;
  // mincore fills one byte per small page, of which only the lowest bit says whether the page is
  // resident.
  for (unsigned char r : resident) missing += (r & 1) == 0;
  EXPECT_EQ(missing, 0u);
  munmap(mapping, bytes + kLargePage);
}
#endif

}  // namespace
}  // namespace kavri
