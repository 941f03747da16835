/*
 * Sets the mode of the standard streams, measures the terminal, and can silence standard output
 * and bring it back. Two sets of small descriptor helpers, one for Windows and one for POSIX, let
 * the silencing code be written once. It keeps a duplicate of the original output in savedOutput,
 * where -1 means not silenced, so a second silence or a lone restore does nothing.
 */
#include "platform/standard_streams.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kavri {

namespace {
int savedOutput = -1;
}  // namespace

#ifdef _WIN32

void useBinaryStandardStreams() {
  std::fflush(stdout);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::fflush(stderr);
  _setmode(_fileno(stderr), _O_BINARY);
}

namespace {
const bool binaryBeforeMain = (useBinaryStandardStreams(), true);
constexpr const char* kNullDevice = "NUL";
int duplicate(int descriptor) { return _dup(descriptor); }
int duplicateOnto(int from, int to) { return _dup2(from, to); }
int openNull() { return _open(kNullDevice, _O_WRONLY | _O_BINARY); }
void closeDescriptor(int descriptor) { _close(descriptor); }
}  // namespace

bool standardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

int terminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 80;
  // Both window edges are inclusive, so columns 0 to 79 give 80.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

#else

void useBinaryStandardStreams() {}

namespace {
int duplicate(int descriptor) { return dup(descriptor); }
int duplicateOnto(int from, int to) { return dup2(from, to); }
int openNull() { return open("/dev/null", O_WRONLY); }
void closeDescriptor(int descriptor) { close(descriptor); }
}  // namespace

bool standardOutputIsTerminal() { return isatty(fileno(stdout)) != 0; }

int terminalColumns() {
  struct winsize size;
  if (ioctl(fileno(stdout), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

#endif

bool silenceStandardOutput() {
  if (savedOutput >= 0) return true;
  // Text already buffered belongs to the real output and must leave before the descriptor is
  // swapped.
  std::fflush(stdout);
  int null = openNull();
  if (null < 0) return false;
  savedOutput = duplicate(fileno(stdout));
  bool ok = savedOutput >= 0 && duplicateOnto(null, fileno(stdout)) >= 0;
  closeDescriptor(null);
  // The copy is dropped when the swap failed, so that savedOutput does not claim silence.
  if (!ok && savedOutput >= 0) {
    closeDescriptor(savedOutput);
    savedOutput = -1;
  }
  return ok;
}

void restoreStandardOutput() {
  if (savedOutput < 0) return;
  // What is still buffered was written during the silence, so it must go out before the swap back.
  std::fflush(stdout);
  duplicateOnto(savedOutput, fileno(stdout));
  closeDescriptor(savedOutput);
  savedOutput = -1;
}

}  // namespace kavri
