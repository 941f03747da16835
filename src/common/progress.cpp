/*
 * Forwards progress calls to one process-wide observer pointer; while it is null, both calls do
 * nothing.
 */
#include "common/progress.h"

namespace kavri {

namespace {
ProgressObserver* installed = nullptr;
}  // namespace

void setProgressObserver(ProgressObserver* observer) { installed = observer; }

void reportProgress(int64_t index) {
  if (installed) installed->advance(index);
}

void clearProgress() {
  if (installed) installed->clear();
}

}  // namespace kavri
