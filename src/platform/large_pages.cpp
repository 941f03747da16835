#include "platform/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kavri {

void adviseLargePages([[maybe_unused]] void* start, [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  size_t whole = bytes & ~(kLargePage - 1);
  // Only advice: without large pages the table works the same.
  if (whole) madvise(start, whole, MADV_HUGEPAGE);
#endif
}

}  // namespace kavri
