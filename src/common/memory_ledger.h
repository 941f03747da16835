#pragma once
#include <cstdint>

namespace kavri {

// Process-wide record of the model size unit MEM and of the model memory booked now and at
// its peak. Every model table books itself here through AlignedArray.
class MemoryLedger {
 public:
  // Clears the figures, takes the start time and installs the exit report as the first exit
  // action, so that it runs after every other one and is the last output of the run.
  static void start();

  static void book(int64_t bytes) {
    booked_ += bytes;
    if (booked_ > peak_) peak_ = booked_;
  }
  static void release(int64_t bytes) { booked_ -= bytes; }

  static int mem() { return mem_; }
  static void setMem(int mem) { mem_ = mem; }
  static int64_t booked() { return booked_; }
  static int64_t peak() { return peak_; }
  static int64_t startTime() { return startTime_; }
  // Resets booked and peak to 0 (for tests that measure one allocation).
  static void resetForTest() { booked_ = peak_ = 0; }

 private:
  static inline int mem_ = 65536;
  static inline int64_t booked_ = 0;
  static inline int64_t peak_ = 0;
  static inline int64_t startTime_ = 0;
};

// Prints "Out of memory\n" on standard error and ends the process with status 1.
[[noreturn]] void outOfMemory();

}  // namespace kavri
