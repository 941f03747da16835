/*
 * Stages a file unchanged, n bytes from input to tmp.
 */
#include "filter/filter.h"
#include "platform/unlocked_io.h"

namespace kavri {

void CopyFilter::encode(FILE* input, int n) {
  for (int i = 0; i < n; ++i) putcUnlocked(getcUnlocked(input), tmp);
}

}  // namespace kavri
