#pragma once
#include <cstdint>

namespace kavri {

// Where the coding of the current file has got, for a display the front end may install.
// Units that code bytes call showProgress; they neither know nor care whether anyone watches.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  // index: bytes of the current file's stream handled so far (a multiple of 16384).
  virtual void advance(int64_t index) = 0;
  // Takes back what is drawn, before other text ends the line it is on.
  virtual void clear() = 0;
};

// Installs observer (null: none, the default); the caller keeps it alive while installed.
void setProgressObserver(ProgressObserver* observer);

// Pass on to the installed observer, if any.
void reportProgress(int64_t index);
void clearProgress();

// Called for every byte coded or decoded; only each positive multiple of 16384 goes further,
// so the per-byte cost is one test.
inline void showProgress(int64_t index) {
  if (index > 0 && (index & 16383) == 0) reportProgress(index);
}

}  // namespace kavri
