/*
 * Blocks threads until a counter differs from their ticket, so a wake that precedes the wait still
 * counts.
 */
#include "common/wake_word.h"

namespace kavri {

#if defined(__linux__)

void WakeWord::wait(uint32_t ticket) { word_.wait(ticket); }

void WakeWord::wakeAll() {
  word_.fetch_add(1);
  word_.notify_all();
}

#else

void WakeWord::wait(uint32_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  moved_.wait(lock, [&] { return word_.load() != ticket; });
}

void WakeWord::wakeAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    word_.fetch_add(1);
  }
  // The mutex is free again when the waiters wake.
  moved_.notify_all();
}

#endif

}  // namespace kavri
