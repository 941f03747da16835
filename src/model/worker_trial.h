#pragma once
#include <algorithm>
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
// and not on the stretch alone. A stretch alone can still take in time that is not its bits'
// (bits of other paths, the work between two files), which would make slower workers look
// faster; so the workers win only where they beat a second stretch alone too, and never where
// bits of another path ran during either. While the workers hold, every further stretch is
// timed too, and one slower than the faster stretch alone sends the run alone.
class WorkerTrial {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint32_t kPeriod = 1u << 20;
  static constexpr uint32_t kStretch = 1u << 12;

  // Once per general-path bit: whether it runs with the workers. now() is called only where a
  // timed stretch starts or ends.
  template <class Now>
  bool takesNextBit(Now now) {
    const uint32_t phase = bit_++ & (kPeriod - 1);
    if (phase % kStretch == 0 && (phase <= 3 * kStretch || useWorkers_)) {
      const Clock::time_point time = now();
      const Clock::duration stretch = time - stretchStart_;
      const Clock::duration alone = otherBits_ ? kUnknown : stretch;
      if (phase == kStretch) {
        workersTime_ = stretch;
      } else if (phase == 2 * kStretch) {
        soloTime_ = alone;
        confirming_ = alone != kUnknown && workersTime_ < alone;
        useWorkers_ = false;
      } else if (phase == 3 * kStretch) {
        if (confirming_) {
          useWorkers_ = alone != kUnknown && workersTime_ < alone;
          soloTime_ = std::min(soloTime_, alone);
        }
      } else if (phase > 3 * kStretch && stretch > soloTime_) {
        useWorkers_ = false;
      }
      stretchStart_ = time;
      otherBits_ = false;
    }
    if (phase < kStretch) return true;
    if (phase < 3 * kStretch) return false;
    return useWorkers_;
  }

  // A bit of another path ran between two general-path bits: its time falls in the stretch.
  void noteOtherBit() { otherBits_ = true; }
  // A wait for a worker long enough to say its core is busy: alone until the next trial (or, in
  // the trial's own stretch with the workers, counted in that stretch's time instead).
  void dropWorkers() { useWorkers_ = false; }

 private:
  static constexpr Clock::duration kUnknown = Clock::duration::max();

  uint32_t bit_ = 0;
  bool useWorkers_ = false;
  bool confirming_ = false;
  bool otherBits_ = false;
  Clock::time_point stretchStart_;
  Clock::duration workersTime_{};
  Clock::duration soloTime_{};
};

}  // namespace kavri
