#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kavri {

// A word that threads block on until another moves it on: the wait and notify of std::atomic,
// but safe everywhere. Where the standard library builds those from a mutex and a condition
// variable, the one used here (GCC 12 outside Linux) checks the word before taking the mutex,
// so a notify between its check and its wait is lost and the waiter sleeps for good. Here the
// word moves on under the mutex the waiter checks it under.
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
  std::mutex mutex_;
  std::condition_variable moved_;
};

}  // namespace kavri
