#include "coder/encode_pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <system_error>

#include "common/compiler.h"
#include "platform/unlocked_io.h"

namespace kavri {

namespace {

// A run has at most one pipeline; the exit hook stops its worker.
std::atomic<EncodePipeline*> livePipeline{nullptr};
std::once_flag exitHookRegistered;

// Checks before a wait blocks. Few: a batch is tens of microseconds of work, so a blocked thread
// is woken in good time, and a spinning one would take the core (or the execution units of a
// core it shares) from the other.
constexpr int kSpins = 64;

bool prefetchForWritingAvailable() {
#if KAVRI_X86
  return processorHasPrefetchForWriting();
#else
  return true;
#endif
}

}  // namespace

EncodePipeline::EncodePipeline(BitPredictor& predictor, FILE* archive, EncodeTurns turns)
    : predictor_(predictor),
      archive_(archive),
      ring_(new BitRecord[kRingBits]),
      writablePrefetch_(prefetchForWritingAvailable()),
      turns_(turns),
      nextTurn_(turns.trialBytes) {
  std::fill(std::begin(recordLines_), std::end(recordLines_), BitRecord::allLines());
  // Registered after the clean-up that removes staging files and releases the tables, so it
  // runs before them.
  std::call_once(exitHookRegistered, [] { std::atexit(stopAtExit); });
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    return;  // no thread to be had: running() says so
  }
  livePipeline.store(this);
  predictor_.mixesElsewhere();
}

EncodePipeline::~EncodePipeline() {
  stopWorker();
  EncodePipeline* self = this;
  livePipeline.compare_exchange_strong(self, nullptr);
}

void EncodePipeline::stopAtExit() {
  if (EncodePipeline* pipeline = livePipeline.load()) pipeline->stopWorker();
}

void EncodePipeline::stopWorker() {
  if (!worker_.joinable()) return;
  stop_.store(true);
  workerWake_.wakeAll();
  worker_.join();
}

void EncodePipeline::encodeByte(int c) {
  // The trial stretches count only the coding, not the filters' work between the bytes.
  const bool timed = nextTurn_ <= 2 * turns_.trialBytes;
  Clock::time_point start = timed ? Clock::now() : Clock::time_point();
  if (solo_)
    encodeSolo(c);
  else
    encodePipelined(c);
  if (timed) stretchTime_ += Clock::now() - start;
  // Modes change between bytes only.
  if (stalled_) {
    stalled_ = false;
    switchTo(true);
    nextTurn_ = turns_.periodBytes;
  }
  if (++bytesInPeriod_ == nextTurn_) takeTurn();
}

void EncodePipeline::encodeSolo(int c) {
  for (int i = 7; i >= 0; --i) {
    int bit = (c >> i) & 1;
    interval_.narrow(bit, interval_.middle(predictor_.p));
    predictor_.update(bit);
    while (interval_.topByteSettled()) putcUnlocked(interval_.shiftOut(), archive_);
  }
}

void EncodePipeline::encodePipelined(int c) {
  for (int i = 7; i >= 0; --i) {
    if (given_ - codedSeen_ >= kRingBits) waitForRoom();
    // The stores of the models would wait on each line the worker read last; ask ahead, unless
    // (by the latest look) the worker has yet to code that record: its lines are still to be read.
    if (given_ + kPrefetchRecords - codedAhead_ < kRingBits) {
      const uint32_t ahead = (given_ + kPrefetchRecords) % kRingBits;
      ring_[ahead].prefetchForWriting(recordLines_[ahead], writablePrefetch_);
    }
    BitRecord& record = ring_[given_ % kRingBits];
    predictor_.moveModels((c >> i) & 1, record);
    recordLines_[given_ % kRingBits] = record.contentLines();
    ++given_;
  }
  if (given_ % kBatchBits == 0) {
    publish(published_, given_, workerSleeping_, workerWake_);
    codedAhead_ = coded_.load(std::memory_order_relaxed);
  }
}

void EncodePipeline::waitForRoom() {
  publish(published_, given_, workerSleeping_, workerWake_);
  Clock::time_point start = Clock::now();
  while (given_ - codedSeen_ >= kRingBits) codedSeen_ = waitForChange(coded_, codedSeen_, callerSleeping_, callerWake_);
  // The worker did not get a core for that long (a loaded machine): alone until the next period.
  if (Clock::now() - start >= turns_.stall) stalled_ = true;
}

void EncodePipeline::switchTo(bool solo) {
  if (solo == solo_) return;
  if (solo) {
    drain();
    predictor_.p = p_;
  } else {
    p_ = predictor_.p;  // published to the worker with the next bits
  }
  solo_ = solo;
}

// Each period starts with a stretch alone and one on two threads, then goes on the faster way:
// where the other core is busy or far, the run is about as fast as on one thread.
void EncodePipeline::takeTurn() {
  if (bytesInPeriod_ == turns_.trialBytes) {
    soloTime_ = stretchTime_;
    switchTo(false);
    nextTurn_ = 2 * turns_.trialBytes;
  } else if (bytesInPeriod_ == 2 * turns_.trialBytes) {
    // Two threads unless clearly slower: timed stretches are noisy, and where the other core is
    // busy two threads are slower by far more than that.
    switchTo(stretchTime_ * 10 > soloTime_ * 11);
    nextTurn_ = turns_.periodBytes;
  } else {
    switchTo(true);
    bytesInPeriod_ = 0;
    nextTurn_ = turns_.trialBytes;
  }
  stretchTime_ = {};
}

void EncodePipeline::drain() {
  publish(published_, given_, workerSleeping_, workerWake_);
  codedSeen_ = coded_.load(std::memory_order_acquire);
  while (codedSeen_ != given_) codedSeen_ = waitForChange(coded_, codedSeen_, callerSleeping_, callerWake_);
  codedAhead_ = codedSeen_;  // or the prefetches skip records until the next batch
  // errno is the thread's own: the caller reports a failed write of the worker's with its cause.
  if (writeError_ != 0) errno = writeError_;
}

uint32_t EncodePipeline::settle() {
  if (!solo_) drain();
  return interval_.x1;
}

void EncodePipeline::work() {
  // Copies of what the caller never changes, so the loop reads none of the caller's lines.
  BitPredictor& predictor = predictor_;
  FILE* const archive = archive_;
  BitRecord* const ring = ring_.get();
  uint32_t done = 0;
  uint32_t available = 0;
  for (;;) {
    if (done == available) {
      available = waitForChange(published_, done, workerSleeping_, workerWake_);
      if (stop_.load(std::memory_order_relaxed)) return;
    }
    BitRecord& record = ring[done % kRingBits];
    // Published records lie in the other core's cache: fetch a few ahead.
    if (available - done > 8) ring[(done + 8) % kRingBits].prefetchCounts();
    if (available - done > 4) ring[(done + 4) % kRingBits].prefetchContents();
    interval_.narrow(record.bit, interval_.middle(p_));
    p_ = predictor.mixRecord(record);
    while (interval_.topByteSettled())
      if (putcUnlocked(interval_.shiftOut(), archive) == EOF && writeError_ == 0) writeError_ = errno;
    ++done;
    if (done == available || done % 32 == 0) {
      publish(coded_, done, callerSleeping_, callerWake_);
      if (stop_.load(std::memory_order_relaxed)) return;
    }
  }
}

uint32_t EncodePipeline::waitForChange(const std::atomic<uint32_t>& counter, uint32_t seen,
                                       std::atomic<bool>& sleeping, WakeWord& wake) {
  for (int spin = 0; spin < kSpins; ++spin) {
    uint32_t now = counter.load(std::memory_order_acquire);
    if (now != seen || stop_.load(std::memory_order_relaxed)) return now;
    spinPause();
  }
  // The flag, then the counter; the publisher stores the counter, then reads the flag: one of
  // the two sees the other's store, so a wake is never lost.
  for (;;) {
    uint32_t ticket = wake.load();
    sleeping.store(true);
    uint32_t now = counter.load();
    if (now != seen || stop_.load()) {
      sleeping.store(false);
      return now;
    }
    wake.wait(ticket);
    sleeping.store(false);
  }
}

void EncodePipeline::publish(std::atomic<uint32_t>& counter, uint32_t value, const std::atomic<bool>& sleeping,
                             WakeWord& wake) {
  counter.store(value);
  if (sleeping.load()) wake.wakeAll();
}

}  // namespace kavri
