#include "model/map_scheduler.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "common/compiler.h"
#include "model/state_table.h"
#include "platform/processor_count.h"

namespace kavri {

namespace {

int configuredThreads = 0;  // 0: the default
bool alwaysWorkers = false;

using Clock = std::chrono::steady_clock;
// How long a worker spins for the next bit before it blocks, and how long the main thread
// spins for a worker before it yields its core.
constexpr auto kWorkerSpin = std::chrono::microseconds(200);
constexpr auto kMainSpin = std::chrono::microseconds(20);
// A wait for a worker this long says its core is busy (see WorkerTrial::dropWorkers).
constexpr auto kLongWait = std::chrono::microseconds(200);
// How long the main thread leaves a worker's unit to the worker before it takes it over.
constexpr auto kGrace = std::chrono::microseconds(3);

// Spins until ready() holds; after `patience` of spinning, yields the core on every check, or
// with orWait false gives up. Returns how long it waited.
template <class Ready>
Clock::duration spinUntil(Ready ready, Clock::duration patience, bool orWait = true) {
  if (ready()) return {};
  Clock::time_point start = Clock::now();
  for (uint32_t spins = 1;; ++spins) {
    if (ready()) return Clock::now() - start;
    if ((spins & 15) == 0 && Clock::now() - start > patience) break;
    spinPause();
  }
  while (orWait && !ready()) std::this_thread::yield();
  return Clock::now() - start;
}

}  // namespace

void setModelThreads(int threads) { configuredThreads = std::clamp(threads, 0, MapScheduler::kMaxThreads); }

void setModelWorkersAlways(bool always) { alwaysWorkers = always; }

// On the machines measured so far one bit costs about as much as handing work to another core
// and back, so more threads have not paid off: one unless asked.
int defaultModelThreads() { return 1; }

int modelThreads() { return configuredThreads ? configuredThreads : defaultModelThreads(); }

bool encodeOnTwoThreads() { return configuredThreads ? configuredThreads > 1 : usableProcessors() >= 2; }

MapScheduler::MapScheduler(const std::vector<Unit>& units, int threads)
    : units_(units), threads_(std::clamp(threads, 1, kMaxThreads)) {
  try {
    for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t] { workerLoop(t); });
  } catch (const std::system_error&) {
    stopWorkers();  // the ones started; the caller goes on without the scheduler
    throw;
  }
}

MapScheduler::~MapScheduler() { stopWorkers(); }

void MapScheduler::stopWorkers() {
  stop_.store(true, std::memory_order_seq_cst);
  job_.store((sequence_ + 1) << 9, std::memory_order_seq_cst);
  wake_.wakeAll();
  for (std::thread& worker : workers_) worker.join();
}

bool MapScheduler::take(int u, uint64_t seq, bool tellCount) {
  Slot& slot = slots_[u];
  uint64_t last = slot.taken.load(std::memory_order_acquire);
  do {
    if (last >= seq) return false;
  } while (!slot.taken.compare_exchange_weak(last, seq, std::memory_order_acq_rel, std::memory_order_acquire));
  slot.predicted = tellCount ? units_[u].draws(units_[u].model, bit_) : -1;
  if (slot.predicted >= 0) {
    slot.count.store(slot.predicted, std::memory_order_relaxed);
    slot.countSeq.store(seq, std::memory_order_release);
  }
  return true;
}

int MapScheduler::waitForCount(int u, uint64_t seq, bool mainThread) {
  Slot& slot = slots_[u];
  auto published = [&] { return slot.countSeq.load(std::memory_order_acquire) == seq; };
  if (!published() && mainThread) {
    // A worker that has not taken its unit within the grace time is asleep or off its core:
    // the main thread takes the unit over, and runs it now if only the run can tell its count.
    spinUntil([&] { return published() || slot.taken.load(std::memory_order_acquire) == seq; }, kGrace, false);
    if (!published() && take(u, seq, true)) {
      stolen_ |= 1u << u;
      if (slot.predicted < 0) runUnit(u, seq, true);
    }
  }
  spinUntil(published, kMainSpin);
  return slot.count.load(std::memory_order_relaxed);
}

void MapScheduler::runUnit(int u, uint64_t seq, bool mainThread) {
  int offset = 0;
  for (int v = 0; v < u; ++v)
    if (activeUnits_ >> v & 1) offset += waitForCount(v, seq, mainThread);
  Slot& slot = slots_[u];
  RandomWords words{words_ + offset};
  slot.inputs.clear();
  units_[u].run(units_[u].model, slot.inputs, words);
  if (slot.predicted < 0) {
    slot.count.store(static_cast<int32_t>(words.next - (words_ + offset)), std::memory_order_relaxed);
    slot.countSeq.store(seq, std::memory_order_release);
  }
  slot.doneSeq.store(seq, std::memory_order_release);
}

void MapScheduler::waitUntilDone(int u, uint64_t seq) {
  Slot& slot = slots_[u];
  Clock::duration waited =
      spinUntil([&] { return slot.doneSeq.load(std::memory_order_acquire) == seq; }, kMainSpin);
  if (waited > kLongWait) trial_.dropWorkers();
}

void MapScheduler::runBit(uint32_t activeUnits, int bit) {
  const uint64_t seq = ++sequence_;
  activeUnits_ = activeUnits;
  bit_ = bit;
  words_ = randomWordsAhead(kMaxDrawsPerBit);
  const int count = static_cast<int>(units_.size());
  const bool solo = threads_ == 1;
  // The main thread's own units tell their counts before any worker starts.
  for (int u = 0; u < count; ++u)
    if ((activeUnits >> u & 1) && (solo || units_[u].thread == 0)) take(u, seq, !solo);
  if (!solo) {
    job_.store(seq << 9 | static_cast<uint64_t>(bit) << 8 | activeUnits, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) wake_.wakeAll();
  }

  // The main thread's own units first, in call order; then the workers' ones, each taken over
  // when its worker has not taken it within the grace time.
  stolen_ = 0;
  for (int u = 0; u < count; ++u)
    if ((activeUnits >> u & 1) && (solo || units_[u].thread == 0)) runUnit(u, seq, true);
  int drawn = 0;
  for (int u = 0; u < count; ++u) {
    if (!(activeUnits >> u & 1)) continue;
    if (!solo && units_[u].thread != 0) {
      Slot& slot = slots_[u];
      if (stolen_ >> u & 1) {
        if (slot.doneSeq.load(std::memory_order_relaxed) != seq) runUnit(u, seq, true);
      } else {
        spinUntil([&] { return slot.taken.load(std::memory_order_acquire) == seq; }, kGrace, false);
        if (take(u, seq, true)) {
          runUnit(u, seq, true);
        } else {
          waitUntilDone(u, seq);
        }
      }
    }
    drawn += slots_[u].count.load(std::memory_order_relaxed);
  }
  takeRandomWords(drawn);
}

bool MapScheduler::takesNextBit() {
  return alwaysWorkers || trial_.takesNextBit([] { return Clock::now(); });
}

void MapScheduler::workerLoop(int thread) {
  uint64_t seen = job_.load(std::memory_order_acquire) >> 9;
  const int count = static_cast<int>(units_.size());
  for (;;) {
    uint64_t job = job_.load(std::memory_order_acquire);
    // Spin for the next bit, then block until it comes.
    Clock::time_point start = Clock::now();
    for (uint32_t spins = 1; (job >> 9) == seen; ++spins) {
      if ((spins & 255) == 0 && Clock::now() - start > kWorkerSpin) {
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        for (;;) {
          uint32_t wake = wake_.load();
          job = job_.load(std::memory_order_seq_cst);
          if ((job >> 9) != seen) break;
          wake_.wait(wake);
        }
        sleepers_.fetch_sub(1, std::memory_order_seq_cst);
        break;
      }
      spinPause();
      job = job_.load(std::memory_order_acquire);
    }
    if (stop_.load(std::memory_order_acquire)) return;
    seen = job >> 9;
    const uint32_t active = static_cast<uint32_t>(job & 0xFF);
    // A unit of a bit the main thread has finished is taken already, so a late look takes nothing.
    uint32_t mine = 0;
    for (int u = 0; u < count; ++u)
      if ((active >> u & 1) && units_[u].thread == thread && take(u, seen, true)) mine |= 1u << u;
    for (int u = 0; u < count; ++u)
      if (mine >> u & 1) runUnit(u, seen, false);
  }
}

}  // namespace kavri
