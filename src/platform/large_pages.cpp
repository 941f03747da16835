#include "platform/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/processor_count.h"
#endif

namespace kavri {

void adviseLargePages([[maybe_unused]] void* start, [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  size_t whole = bytes & ~(kLargePage - 1);
  // Only advice: without large pages the table works the same.
  if (whole) madvise(start, whole, MADV_HUGEPAGE);
#endif
}

void commitLargePages([[maybe_unused]] void* start, [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const size_t pages = bytes / kLargePage;
  if (pages == 0) return;
  const size_t threads =
      std::min({static_cast<size_t>(usableProcessors()), static_cast<size_t>(kCommitThreads), pages});
  const size_t whole = pages * kLargePage;
  const size_t share = (pages + threads - 1) / threads * kLargePage;
  char* const base = static_cast<char*>(start);
  // Only a head start: where the system cannot (an older kernel), first touches commit the pages.
  auto commit = [base](size_t from, size_t to) { madvise(base + from, to - from, MADV_POPULATE_WRITE); };
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  size_t next = share;  // the first share is this thread's
  try {
    for (; next < whole; next += share) helpers.emplace_back(commit, next, std::min(next + share, whole));
  } catch (const std::system_error&) {
  }
  commit(0, std::min(share, whole));
  if (next < whole) commit(next, whole);  // the shares no helper could be started for
  for (std::thread& helper : helpers) helper.join();
#endif
}

}  // namespace kavri
