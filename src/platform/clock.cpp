#include "platform/clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

namespace kavri {

#ifdef _WIN32

// The runtime's steady clock may fall back to the wall clock there; the tick count never jumps.
int64_t millisecondClock() { return static_cast<int64_t>(GetTickCount64()); }

#else

int64_t millisecondClock() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

#endif

}  // namespace kavri
