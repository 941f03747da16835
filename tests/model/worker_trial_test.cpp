// The choice between running with the workers and alone, against a clock that each bit moves on
// by what it cost the way it ran.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "model/worker_trial.h"

namespace kavri {
namespace {

using Clock = WorkerTrial::Clock;
using Nanoseconds = std::chrono::nanoseconds;

struct Counted {
  uint32_t withWorkers = 0;       // bits that took the workers
  uint32_t withWorkersAfter = 0;  // of those, bits from `after` on
};

// cost(bit index, with workers) is the bit's time in nanoseconds.
Counted runBits(uint32_t bits, const std::function<int64_t(uint32_t, bool)>& cost, uint32_t after = 0) {
  WorkerTrial trial;
  Clock::time_point now{};
  Counted run;
  for (uint32_t i = 0; i < bits; ++i) {
    const bool workers = trial.takesNextBit([&] { return now; });
    run.withWorkers += workers;
    run.withWorkersAfter += workers && i >= after;
    now += Nanoseconds(cost(i, workers));
  }
  return run;
}

constexpr uint32_t kPeriod = WorkerTrial::kPeriod;
constexpr uint32_t kStretch = WorkerTrial::kStretch;

TEST(WorkerTrialTest, KeepsTheWorkersWhereTheyAreFaster) {
  const Counted run = runBits(2 * kPeriod, [](uint32_t, bool workers) { return workers ? 500 : 1000; });
  // All but the two stretches alone of the two trials.
  EXPECT_EQ(run.withWorkers, 2 * kPeriod - 2 * kStretch);
}

TEST(WorkerTrialTest, ASlowStartDoesNotChooseSlowerWorkers) {
  // The first thousand bits cost a hundred times as much, whichever way they run: that must not
  // make the stretch alone look slower than one with workers that cost three times as much.
  const Counted run = runBits(2 * kPeriod, [](uint32_t bit, bool workers) -> int64_t {
    return bit < 1000 ? 100000 : workers ? 3000 : 1000;
  });
  EXPECT_EQ(run.withWorkers, 2 * kStretch);  // only the trials' stretches with them
}

TEST(WorkerTrialTest, DropsTheWorkersWithinAStretchOnceTheyTurnSlower) {
  // A core that turns busy in mid-period: from then on the workers cost ten times as much.
  const uint32_t busyFrom = kPeriod / 2 + 123;
  const Counted run = runBits(kPeriod, [&](uint32_t bit, bool workers) -> int64_t {
    return workers ? (bit < busyFrom ? 500 : 5000) : 1000;
  }, busyFrom);
  EXPECT_EQ(run.withWorkers - run.withWorkersAfter, busyFrom - kStretch);
  EXPECT_LE(run.withWorkersAfter, kStretch);
}

}  // namespace
}  // namespace kavri
