#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

#include "coder/arithmetic_coder.h"
#include "common/wake_word.h"
#include "model/bit_predictor.h"
#include "model/bit_record.h"

namespace kavri {

// How an EncodePipeline chooses between coding alone and with its worker: each period of
// periodBytes starts with trialBytes alone and trialBytes with the worker (period > 2 trials).
// A wait this long for the worker (it had no core) sends the rest of a period alone.
struct EncodeTurns {
  uint32_t periodBytes = 1u << 18;
  uint32_t trialBytes = 1u << 13;
  std::chrono::microseconds stall{2000};
};

// Encoding on two threads with the same bytes as on one: the calling thread moves the models on
// with each bit and records their work (BitPredictor::moveModels); a worker, up to kRingBits
// behind, mixes and refines each record, narrows the coder's interval and writes the settled
// bytes to the archive. While bits are in flight only the worker touches the archive.
//
// Both threads spin briefly when they wait for each other and then block. Now and then the
// caller times a stretch coding alone (BitPredictor::update) against one with the worker and
// goes on the faster way, and it goes on alone when the worker has no core for a while; the
// bytes are the same either way. A run that ends early (std::exit) stops the worker before the
// exit's clean-up runs.
class EncodePipeline final : public DeferredEncoder {
 public:
  static constexpr uint32_t kRingBits = 256;
  // The caller hands bits over in batches of this many (and all at settle()), so the two
  // threads rarely touch the same records at once; its prefetches skip records not coded yet.
  static constexpr uint32_t kBatchBits = 64;
  // How many records ahead of the models the caller asks for a record's lines (measured: 16
  // beat 1, 4, 32 and 64).
  static constexpr uint32_t kPrefetchRecords = 16;

  // Starts the worker and tells predictor that it mixes elsewhere; call before its first bit.
  EncodePipeline(BitPredictor& predictor, FILE* archive, EncodeTurns turns = EncodeTurns());
  // False when no thread could be started: then nothing was changed and the pipeline is unusable.
  bool running() const { return worker_.joinable(); }
  ~EncodePipeline() override;
  EncodePipeline(const EncodePipeline&) = delete;
  EncodePipeline& operator=(const EncodePipeline&) = delete;

  void encodeByte(int c) override;
  uint32_t settle() override;

 private:
  using Clock = std::chrono::steady_clock;
  void encodeSolo(int c);
  void encodePipelined(int c);
  void waitForRoom();
  void switchTo(bool solo);
  void takeTurn();
  // Waits until the worker has coded every bit given.
  void drain();
  void work();
  // Waits until counter differs from seen (or the worker is stopped) and returns its value;
  // sleeping and wake are the waiter's flag and the word it blocks on.
  uint32_t waitForChange(const std::atomic<uint32_t>& counter, uint32_t seen, std::atomic<bool>& sleeping,
                         WakeWord& wake);
  static void publish(std::atomic<uint32_t>& counter, uint32_t value, const std::atomic<bool>& sleeping,
                      WakeWord& wake);
  void stopWorker();
  static void stopAtExit();

  BitPredictor& predictor_;
  FILE* archive_;
  std::unique_ptr<BitRecord[]> ring_;
  // The caller's own: the bits it recorded, its latest look at coded_, whether it codes alone and
  // the timing of the periods (see takeTurn).
  alignas(64) uint32_t given_ = 0;
  uint32_t codedSeen_ = 0;
  bool solo_ = true;
  bool writablePrefetch_;  // whether the processor runs prefetchLineForWriting's own prefetch
  uint32_t codedAhead_ = 0;  // coded_ once per batch, for the prefetch only (no ordering)
  bool stalled_ = false;
  EncodeTurns turns_;
  uint32_t bytesInPeriod_ = 0;
  uint32_t nextTurn_;
  Clock::duration stretchTime_{};  // spent coding in the current trial stretch
  Clock::duration soloTime_{};
  // Per record, the lines its last use's contents lie on (BitRecord::contentLines), which the
  // worker read: the lines the prefetch asks for.
  uint32_t recordLines_[kRingBits];
  // The coder's state: the worker's while bits are in flight, the caller's once drained; on a
  // line of its own, apart from the caller's.
  alignas(64) CoderInterval interval_;
  int p_ = 2048;
  int writeError_ = 0;  // the errno of the worker's first failed write

  alignas(64) std::atomic<uint32_t> published_{0};  // bits the worker may take
  std::atomic<bool> workerSleeping_{false};
  WakeWord workerWake_;
  alignas(64) std::atomic<uint32_t> coded_{0};  // bits the worker has coded
  std::atomic<bool> callerSleeping_{false};
  WakeWord callerWake_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace kavri
