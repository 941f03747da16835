#pragma once
#include <chrono>
#include <cstdint>

namespace kavri {

// Decides, bit by bit, whether the general path's models run with worker threads, from the
// times of stretches run each way, so that workers that cost more than they save (a far or busy
// core) leave the run about as fast as on one thread.
//
// Every kPeriod bits a trial times kStretch bits with the workers and then kStretch alone, and
// the faster way holds until the next trial. The workers' stretch comes first, so that the start
// of a run (the tables' first touches, most of the first few thousand bits' time) weighs on it
// and not on the stretch alone. While the workers hold, every further stretch of kStretch bits
// is timed too, and one slower than the trial's stretch alone sends the run alone.
class WorkerTrial {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kPeriod = 1u << 20;
  static constexpr uint32_t kStretch = 1u << 12;

  // Once per bit: whether it runs with the workers. now() is called only where a timed stretch
  // starts or ends.
  template <class Now>
  bool takesNextBit(Now now) {
    const uint32_t phase = bit_++ & (kPeriod - 1);
    if (phase % kStretch == 0 && (phase <= 2 * kStretch || useWorkers_)) {
      const Clock::time_point time = now();
      const Clock::duration stretch = time - stretchStart_;
      if (phase == kStretch) {
        workersTime_ = stretch;
      } else if (phase == 2 * kStretch) {
        soloTime_ = stretch;
        useWorkers_ = workersTime_ < soloTime_;
      } else if (phase > 2 * kStretch && stretch > soloTime_) {
        useWorkers_ = false;
      }
      stretchStart_ = time;
    }
    if (phase < kStretch) return true;
    if (phase < 2 * kStretch) return false;
    return useWorkers_;
  }

  // A wait for a worker long enough to say its core is busy: alone until the next trial.
  void dropWorkers() { useWorkers_ = false; }

 private:
  uint32_t bit_ = 0;
  bool useWorkers_ = false;
  Clock::time_point stretchStart_;
  Clock::duration workersTime_{};
  Clock::duration soloTime_{};
};

}  // namespace kavri
