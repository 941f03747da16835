#pragma once
#include <cstddef>

namespace kavri {

// Large tables are read at random, one cache line here and one there: with ordinary pages nearly
// every read also misses the address translation cache. Tables of at least kLargePage bytes
// start on a kLargePage boundary and are offered to the system for large pages where it has
// them; elsewhere this is a no-op. Memory is committed when first touched, or by commitLargePages.
constexpr size_t kLargePage = size_t(1) << 21;

// Offers the whole large pages within [start, start + bytes) to be backed by large pages;
// start must be kLargePage aligned.
void adviseLargePages(void* start, size_t bytes);

// Commits the whole large pages within [start, start + bytes) now, as first writes would, on up
// to kCommitThreads threads where the system can do that without writing (elsewhere a no-op);
// no byte changes. A model table is touched all over within its first few coded bytes, and
// where fresh memory is slow to hand out (a virtual machine that gives freed memory back to its
// host) those first touches cost most of a second at -5 on one thread. start must be kLargePage
// aligned; returns when done. Where a thread cannot be started, the caller's commits its share.
constexpr int kCommitThreads = 4;
void commitLargePages(void* start, size_t bytes);

}  // namespace kavri
