/*
 * Counts the processors in the process's affinity mask and falls back on the C++ library's count
 * when the mask cannot be read.
 */
#include "platform/processor_count.h"

#include <algorithm>
#include <thread>
#ifdef __linux__
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace kavri {

int usableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int count = 0;
    // Each round clears the lowest set bit: 1011 becomes 1010, 1000, 0, so count is 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#endif
  // hardware_concurrency returns 0 when the number is unknown.
  unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? static_cast<int>(all) : 1;
}

}  // namespace kavri
