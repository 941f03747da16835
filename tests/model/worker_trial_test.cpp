// The choice between running with the workers and alone, against a clock that each bit moves on
// by what it cost the way it ran.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "model/worker_trial.h"

namespace kavri {
namespace {

using Clock = WorkerTrial::Clock;

constexpr uint32_t kPeriod = WorkerTrial::kPeriod;
constexpr uint32_t kStretch = WorkerTrial::kStretch;

struct Scenario {
  // The bit's time in nanoseconds, run with the workers or alone.
  std::function<int64_t(uint32_t bit, bool workers)> cost;
  // Whether bits of another path run (for `otherTime` ns) just before this bit.
  std::function<bool(uint32_t bit)> otherBitsBefore = [](uint32_t) { return false; };
  int64_t otherTime = 0;
  // Whether the scheduler sees a long wait for a worker at this bit.
  std::function<bool(uint32_t bit)> longWaitAt = [](uint32_t) { return false; };
};

// Bits with the workers in each period of a run of `periods` periods.
std::vector<uint32_t> workersPerPeriod(const Scenario& scenario, int periods) {
  WorkerTrial trial;
  Clock::time_point now{};
  std::vector<uint32_t> counts(static_cast<size_t>(periods), 0);
  for (uint32_t i = 0; i < static_cast<uint32_t>(periods) * kPeriod; ++i) {
    if (scenario.otherBitsBefore(i)) {
      trial.noteOtherBit();
      now += std::chrono::nanoseconds(scenario.otherTime);
    }
    const bool workers = trial.takesNextBit([&] { return now; });
    if (workers && scenario.longWaitAt(i)) trial.dropWorkers();
    counts[i / kPeriod] += workers;
    now += std::chrono::nanoseconds(scenario.cost(i, workers));
  }
  return counts;
}

// A period whose workers win: all but the trial's two stretches alone.
constexpr uint32_t kAllWorkers = kPeriod - 2 * kStretch;
// One whose workers lose: only the trial's stretch with them.
constexpr uint32_t kTrialOnly = kStretch;

TEST(WorkerTrialTest, KeepsTheWorkersWhereTheyAreFaster) {
  const Scenario faster{[](uint32_t, bool workers) { return workers ? 500 : 1000; }};
  EXPECT_EQ(workersPerPeriod(faster, 2), (std::vector<uint32_t>{kAllWorkers, kAllWorkers}));
}

TEST(WorkerTrialTest, ASlowStartDoesNotChooseSlowerWorkers) {
  // The first thousand bits cost a hundred times as much, whichever way they run: that must not
  // make the stretch alone look slower than one with workers that cost three times as much.
  const Scenario slowStart{[](uint32_t bit, bool workers) -> int64_t {
    return bit < 1000 ? 100000 : workers ? 3000 : 1000;
  }};
  EXPECT_EQ(workersPerPeriod(slowStart, 2), (std::vector<uint32_t>{kTrialOnly, kTrialOnly}));
}

TEST(WorkerTrialTest, TimeThatIsNotTheStretchAlonesDoesNotChooseSlowerWorkers) {
  // Within the first stretch alone (first) or the second (second): bits of another path that
  // take a second, or a pause of 20 ms between two files, which nothing marks (kNone: neither).
  constexpr uint32_t kNone = ~0u;
  constexpr uint32_t first = kStretch + 100;
  constexpr uint32_t second = 2 * kStretch + 100;
  struct Case {
    uint32_t otherBitsAt;
    uint32_t pauseAt;
  };
  const Case cases[] = {{first, kNone}, {kNone, first}, {second, first}, {first, second}, {first, first}};
  for (const Case& c : cases) {
    Scenario interrupted{[&](uint32_t bit, bool workers) -> int64_t {
                           if (bit == c.pauseAt) return 20'000'000;
                           return workers ? 3000 : 1000;
                         },
                         [&](uint32_t bit) { return bit == c.otherBitsAt; }, 1'000'000'000};
    EXPECT_EQ(workersPerPeriod(interrupted, 1)[0], kTrialOnly) << "other bits at " << c.otherBitsAt << ", pause at "
                                                              << c.pauseAt;
  }
}

TEST(WorkerTrialTest, DropsTheWorkersOnceTheyTurnSlowerAndTriesThemAgainNextPeriod) {
  // Workers at 500 ns a bit against 1000 alone, until a core turns busy in mid-period.
  const uint32_t busyFrom = kPeriod / 2 + 123;
  const uint32_t beforeBusy = busyFrom - 2 * kStretch;
  // The stretch in which they turn slower runs to its end, and then they are dropped.
  const uint32_t toStretchEnd = (busyFrom / kStretch + 1) * kStretch - busyFrom;
  struct Case {
    const char* what;
    int64_t busyCost;
    bool longWait;
    uint32_t firstPeriod;
  };
  const Case cases[] = {
      {"slower than before, still faster than alone", 800, false, kAllWorkers},
      {"a little slower than alone", 1100, false, beforeBusy + toStretchEnd},
      {"far slower than alone", 5000, false, beforeBusy + toStretchEnd},
      {"a long wait for a worker", 500, true, beforeBusy + 1},
  };
  for (const Case& c : cases) {
    Scenario busy{[&](uint32_t bit, bool workers) -> int64_t {
      if (!workers) return 1000;
      return bit >= busyFrom && bit < kPeriod ? c.busyCost : 500;
    }};
    if (c.longWait) busy.longWaitAt = [&](uint32_t bit) { return bit == busyFrom; };
    EXPECT_EQ(workersPerPeriod(busy, 2), (std::vector<uint32_t>{c.firstPeriod, kAllWorkers})) << c.what;
  }
}

}  // namespace
}  // namespace kavri
