#pragma once
#include <atomic>
#include <cstdint>
#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace kavri {

// A word that threads block on until another moves it on: the wait and notify of std::atomic,
// but safe everywhere. On Linux they are a futex wait, which checks the word in the kernel, and
// are used as they are. Elsewhere GCC 12's library builds them from a mutex and a condition
// variable and checks the word before it takes the mutex, so a notify between its check and its
// wait is lost and the waiter sleeps for good; there the word moves on under the mutex that the
// waiter checks it under.
//
// Use: ticket = load(), then re-check the condition the wait is for, then wait(ticket); the
// side that changes the condition does so first and then calls wakeAll().
class WakeWord {
 public:
  uint32_t load() const { return word_.load(); }
  // Returns once the word is no longer ticket (at once if it has moved on already).
  void wait(uint32_t ticket);
  // Moves the word on and wakes every waiter.
  void wakeAll();

 private:
  std::atomic<uint32_t> word_{0};
#if !defined(__linux__)
  std::mutex mutex_;
  std::condition_variable moved_;
#endif
};

}  // namespace kavri
