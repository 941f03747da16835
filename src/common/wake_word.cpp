#include "common/wake_word.h"

namespace kavri {

void WakeWord::wait(uint32_t ticket) {
  std::unique_lock<std::mutex> lock(mutex_);
  moved_.wait(lock, [&] { return word_.load() != ticket; });
}

void WakeWord::wakeAll() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    word_.fetch_add(1);
  }
  moved_.notify_all();
}

}  // namespace kavri
