#pragma once
#include <csignal>

namespace kavri {

// Interrupts end a run between two bytes, never inside a system call's effects: the handlers
// only record the signal, and the run looks at it where it can stop cleanly.

// Catches SIGINT, SIGTERM and, where they exist, SIGHUP and SIGPIPE (on Windows the console's Ctrl-C,
// Ctrl-Break and close events, as SIGINT, SIGINT and SIGHUP). System calls are not restarted,
// so a wait for standard input ends too.
void catchInterrupts();

// The signal caught, 0 when none.
extern volatile std::sig_atomic_t caughtSignal;

// Says which signal stopped the run and ends it with status 128 + the signal number, through
// the common clean-up (every staging file and partial output removed, the exit report printed).
[[noreturn]] void stopOnSignal();

// Stops the run when a signal has been caught; costs one load and branch otherwise.
inline void stopIfInterrupted() {
  if (caughtSignal != 0) stopOnSignal();
}

}  // namespace kavri
