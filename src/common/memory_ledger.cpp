#include "common/memory_ledger.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/run_end.h"

namespace kavri {

namespace {
void printExitReport() {
  double seconds = static_cast<double>(millisecondClock() - MemoryLedger::startTime()) / 1000.0;
  // Printed at full width: the higher options book more than a signed 32-bit figure holds.
  std::printf("Time %1.2f sec, memory %lld bytes\n\n", seconds, static_cast<long long>(MemoryLedger::peak()));
  std::fflush(stdout);
}
}  // namespace

void MemoryLedger::start() {
  booked_ = 0;
  peak_ = 0;
  startTime_ = millisecondClock();
  std::atexit(printExitReport);
}

void outOfMemory() { failRun("Out of memory"); }

}  // namespace kavri
