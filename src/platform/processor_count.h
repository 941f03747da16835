#pragma once

namespace kavri {

// The processors this process may run on: those of its affinity mask (taskset, cpusets) where
// the system tells, else all the machine has; at least 1.
int usableProcessors();

}  // namespace kavri
