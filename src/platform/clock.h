#pragma once
#include <cstdint>

namespace kavri {

// Milliseconds on a monotonic clock; only differences are meaningful.
int64_t millisecondClock();

}  // namespace kavri
