#pragma once
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/wake_word.h"
#include "model/input_buffer.h"
#include "model/worker_trial.h"

namespace kavri {

// Threads that run the models of the general path, the main thread included: 1 runs all on the
// main thread, 0 goes back to the default; more than kMaxThreads counts as kMaxThreads. A
// BitPredictor reads it at its first update; the archive bytes never depend on it.
void setModelThreads(int threads);
int modelThreads();
// What helps on the machines measured (see the README): 1.
int defaultModelThreads();
// Whether compression mixes and codes on a second thread behind the models (EncodePipeline):
// with -T 2 and up, and by default where the process may run on two processors or more (it
// times itself and codes alone where a second thread does not pay).
bool encodeOnTwoThreads();
// For tests: the workers take part in every bit instead of only where timing shows they pay.
void setModelWorkersAlways(bool always);

// Runs units of models (one or two HashedContextMaps each) within one bit on several threads
// and hands the random words of their damped state updates out in call order, so that every
// thread count codes the same bits.
//
// Per bit each active unit first says how many words it will draw (or that only its run can
// tell); a unit's words start after those of all active units before it in call order, so a
// unit waits only for the counts of earlier units. The main thread runs its own units and
// every unit a worker has not taken within a grace time, in call order, then waits for the rest.
// Workers spin briefly for the next bit and then block. Which bits take the workers, a
// WorkerTrial decides from timed stretches.
class MapScheduler {
 public:
  static constexpr int kMaxUnits = 8;
  static constexpr int kMaxThreads = 4;
  static constexpr int kMaxDrawsPerBit = 128;

  struct Unit {
    void* model;
    // Adds the unit's inputs to inputs, drawing from words; no allocation, no stream calls.
    void (*run)(void* model, InputBuffer& inputs, RandomWords& words);
    // HashedContextMap::drawsOfNextCall summed over the unit's maps.
    int (*draws)(void* model, int bit);
    int thread;  // 0 the main thread, 1..threads-1 a worker
  };

  // units in call order; their threads lie in 0..threads-1 (threads 1..kMaxThreads). Throws
  // std::system_error, with no thread left running, when a thread cannot be started.
  MapScheduler(const std::vector<Unit>& units, int threads);
  ~MapScheduler();
  MapScheduler(const MapScheduler&) = delete;
  MapScheduler& operator=(const MapScheduler&) = delete;

  // Whether the coming bit should run on the workers (see WorkerTrial). Called once per
  // general-path bit; a bit it refuses runs on the main thread without the scheduler, taking its
  // words ahead itself.
  bool takesNextBit();
  // A bit of another mixing path ran in between (see WorkerTrial::noteOtherBit).
  void noteOtherBit() { trial_.noteOtherBit(); }

  // Runs the units whose bit is set in activeUnits for the coded bit; returns when all are
  // done, with every drawn word taken from the words ahead.
  void runBit(uint32_t activeUnits, int bit);

  // The inputs unit u added in the latest runBit that ran it.
  const InputBuffer& inputs(int u) const { return slots_[u].inputs; }

 private:
  // Bit sequence numbers are 64-bit, so they never wrap.
  struct alignas(64) Slot {
    std::atomic<uint64_t> taken{0};     // the bit it was last taken for
    std::atomic<uint64_t> countSeq{0};  // the bit its count was last published for
    std::atomic<int32_t> count{0};
    std::atomic<uint64_t> doneSeq{0};
    int predicted = 0;  // written and read by the thread that took it
    InputBuffer inputs;
  };

  void workerLoop(int thread);
  void stopWorkers();
  // Takes unit u for bit seq unless someone has; with tellCount publishes its count when it can
  // be told ahead (without, as when one thread runs all units in order, after its run).
  bool take(int u, uint64_t seq, bool tellCount);
  // mainThread: the caller is the main thread, which may take over units nobody has taken.
  void runUnit(int u, uint64_t seq, bool mainThread);
  int waitForCount(int u, uint64_t seq, bool mainThread);
  void waitUntilDone(int u, uint64_t seq);

  std::vector<Unit> units_;
  Slot slots_[kMaxUnits];
  int threads_;
  WorkerTrial trial_;
  uint64_t sequence_ = 0;  // the main thread's latest bit
  uint32_t stolen_ = 0;        // workers' units the main thread took over in this bit

  // Written by the main thread before it publishes a bit; read only by a thread that has taken
  // a unit of that bit, which the main thread waits for before it writes them again.
  uint32_t activeUnits_ = 0;
  int bit_ = 0;
  const uint32_t* words_ = nullptr;

  // The bit being run: sequence number << 9 | bit << 8 | active units.
  alignas(64) std::atomic<uint64_t> job_{0};
  WakeWord wake_;
  std::atomic<int> sleepers_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace kavri
