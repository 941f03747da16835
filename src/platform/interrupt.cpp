#include "platform/interrupt.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "platform/run_end.h"

namespace kavri {

volatile std::sig_atomic_t caughtSignal = 0;

#ifdef _WIN32

namespace {

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      caughtSignal = SIGINT;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      caughtSignal = 1;  // as SIGHUP elsewhere
      // The system ends the process when this returns; the main thread's clean-up ends it first.
      Sleep(5000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void catchInterrupts() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

#else

namespace {

extern "C" void onSignal(int signal) { caughtSignal = signal; }

}  // namespace

void catchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns, and the run can stop
  // SIGPIPE too: standard output closed early (a pipe into head) would otherwise kill the run
  // past its clean-up, leaving the staged archive behind.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(signal, &action, nullptr);
}

#endif

void stopOnSignal() {
  int signal = caughtSignal;
  std::fflush(stdout);
  std::fprintf(stderr, "Interrupted by signal %d\n", signal);
  endRun(128 + signal);
}

}  // namespace kavri
