#include "common/wake_word.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kavri {
namespace {

TEST(WakeWord, AWaitForAWordThatHasMovedOnReturnsAtOnce) {
  WakeWord word;
  const uint32_t ticket = word.load();
  word.wakeAll();
  word.wait(ticket);
  EXPECT_NE(word.load(), ticket);
}

// Two threads pass a turn back and forth, each blocking for every one of the other's: a single
// lost wake leaves both asleep and the test never ends. A wait that can lose wakes hits the
// window only now and then (about a quarter of the runs under wine, for the library's own), so
// this catches such a fault by chance, not every time.
TEST(WakeWord, NoWakeIsLostBetweenTwoThreadsThatAlwaysBlock) {
  constexpr uint32_t kTurns = 10000;
  WakeWord word;
  std::atomic<uint32_t> turn{0};
  auto play = [&](uint32_t parity) {
    for (uint32_t mine = parity; mine < kTurns; mine += 2) {
      for (;;) {
        const uint32_t ticket = word.load();
        if (turn.load() == mine) break;
        word.wait(ticket);
      }
      turn.store(mine + 1);
      word.wakeAll();
    }
  };
  std::thread other(play, 1u);
  play(0);
  other.join();
  EXPECT_EQ(turn.load(), kTurns);
}

}  // namespace
}  // namespace kavri
